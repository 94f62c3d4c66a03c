unit dbgunit;

interface

type
  TPair = record
    a: LongInt;
    b: Byte;
  end;

function Sum(const p: TPair): LongInt;

implementation

function Sum(const p: TPair): LongInt;
begin
  Sum := p.a + p.b
end;

end.
