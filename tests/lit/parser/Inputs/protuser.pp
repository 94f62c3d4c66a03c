program protuser;
uses protbase;
type
  TDesc = class(TProtBase)
    function Via(Other: TDesc): LongInt;
  end;
  TDescClass = class of TDesc;
  TOther = class
    function Peek(D: TDesc): LongInt;
  end;
  TFoo = class(TInterfacedObject)
  end;

function TDesc.Via(Other: TDesc): LongInt;
begin
  Result := Hidden * 1000 + Other.StrictOne + StrictOne;
end;

function TOther.Peek(D: TDesc): LongInt;
begin
  Result := D.Hidden;
end;

var
  D: TDesc;
  C: TDescClass;
  O: TOther;
  F: TFoo;
  U: IUnknown;
  N: LongInt;
begin
  D := TDesc.Create;
  N := D.FCount;
  writeln('field ', N);
  N := D.Hidden;
  writeln('method ', N);
  D.Bump;
  writeln('procedure and property ', D.Val);
  writeln('class function ', TDesc.Make);
  C := TDesc;
  writeln('through a class reference ', C.Make);
  writeln('overloads ', D.Over(21), ' ', D.Over('abc'));
  with D do
    writeln('with ', Hidden, ' ', Over(5));
  O := TOther.Create;
  writeln('from another class ', O.Peek(D));
  writeln('from the descendant ', D.Via(D));
  D.Free;
  D := TDesc.CreateWith(5);
  writeln('constructor ', D.Val);
  D.Free;
  O.Free;
  F := TFoo.Create;
  N := F._AddRef;
  writeln('_AddRef ', N);
  N := F.QueryInterface(IUnknown, U);
  writeln('QueryInterface ', N, ' ', F.RefCount);
  U := nil;
  N := F._Release;
  writeln('_Release ', N);
end.
