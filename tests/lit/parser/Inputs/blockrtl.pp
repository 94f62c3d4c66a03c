{ The records and isa variables of the block layout, as a program that
  uses C blocks would declare them. }
unit blockrtl;

interface

type
  ZEK_BLOCK_DESCRIPTOR_SIMPLE = record
    reserved: PtrUInt;
    Block_size: PtrUInt;
    signature: PAnsiChar;
  end;
  PZEK_BLOCK_DESCRIPTOR_SIMPLE = ^ZEK_BLOCK_DESCRIPTOR_SIMPLE;

  ZEK_BLOCK_LITERAL_BASE_FIELDS = record
    isa: Pointer;
    flags: LongInt;
    reserved: LongInt;
    invoke: Pointer;
    descriptor: PZEK_BLOCK_DESCRIPTOR_SIMPLE;
  end;

  ZEK_BLOCK_LITERAL_BASE = record
    base: ZEK_BLOCK_LITERAL_BASE_FIELDS;
  end;

  ZEK_BLOCK_LITERAL_STATIC = record
    base: ZEK_BLOCK_LITERAL_BASE_FIELDS;
  end;

  ZEK_BLOCK_LITERAL_COMPLEX_PROCVAR = record
    base: ZEK_BLOCK_LITERAL_BASE_FIELDS;
    pv: procedure of object;
  end;

var
  _NSConcreteGlobalBlock: Pointer;
  _NSConcreteStackBlock: Pointer;

implementation

end.
