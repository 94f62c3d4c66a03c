// What a class finds in its tables at run time: Dispatch by message number
// and DispatchStr by message name (the class's own handlers, then its
// ancestors', then the default handler), the published methods by name
// and by address, and the published fields by name.
// RUN: rm -rf %t && mkdir -p %t
// RUN: %zek -Xe -FE%t -FU%t -o%t/p.wasm %s | FileCheck %s --check-prefix=COMPILE --allow-empty --implicit-check-not=Error --implicit-check-not=Fatal
// RUN: sh -c '%wasi-run %t/p.wasm; echo "exit code $?"' | FileCheck %s --match-full-lines
{$mode objzek}
program classes_tables;

type
  TNumMsg = record
    id: LongWord;
    arg: LongInt;
  end;
  TStrMsg = record
    name: ShortString;
    arg: LongInt;
  end;

{$M+}
  TPart = class
  end;

  TBase = class
  public
    procedure Five(var m: TNumMsg); message 5;
    procedure Minus(var m: TNumMsg); message -1;
    procedure Hello(var m: TStrMsg); message 'hello';
    procedure DefaultHandler(var message); override;
    procedure DefaultHandlerStr(var message); override;
  end;
{$M-}

  TDerived = class(TBase)
  published
    Part: TPart;
    Other: TPart;
    procedure Seven(var m: TNumMsg); message 7;
    procedure Five(var m: TNumMsg); message 5;
    procedure Bye(var m: TStrMsg); message 'bye';
    procedure Shown;
  end;

procedure TBase.Five(var m: TNumMsg);
begin
  WriteLn('TBase.Five ', m.arg);
end;

procedure TBase.Minus(var m: TNumMsg);
begin
  WriteLn('TBase.Minus ', m.arg);
end;

procedure TBase.Hello(var m: TStrMsg);
begin
  WriteLn('TBase.Hello ', m.arg);
end;

procedure TBase.DefaultHandler(var message);
begin
  WriteLn('default handler ', TNumMsg(message).id);
end;

procedure TBase.DefaultHandlerStr(var message);
begin
  WriteLn('default string handler ', TStrMsg(message).name);
end;

procedure TDerived.Seven(var m: TNumMsg);
begin
  WriteLn('TDerived.Seven ', m.arg);
end;

procedure TDerived.Five(var m: TNumMsg);
begin
  WriteLn('TDerived.Five ', m.arg);
  inherited Five(m);
end;

procedure TDerived.Bye(var m: TStrMsg);
begin
  WriteLn('TDerived.Bye ', m.arg);
end;

procedure TDerived.Shown;
begin
  WriteLn('TDerived.Shown');
end;

type
  TPlain = procedure(self: TObject);

procedure send(o: TObject; id: LongInt);
var
  m: TNumMsg;
begin
  m.id := LongWord(id);
  m.arg := id * 10;
  o.Dispatch(m);
end;

procedure send_str(o: TObject; const name: ShortString);
var
  m: TStrMsg;
begin
  m.name := name;
  m.arg := Length(name);
  o.DispatchStr(m);
end;

var
  d: TDerived;
  b: TBase;
  code: CodePointer;
  shown: TPlain;
begin
  d := TDerived.Create;
  b := TBase.Create;
  send(d, 5);
  send(d, 7);
  send(d, -1);
  send(d, 9);
  send(b, 7);
  send_str(d, 'hello');
  send_str(d, 'bye');
  send_str(d, 'Bye');
  send_str(b, 'bye');
  code := d.MethodAddress('shown');
  WriteLn('method found: ', code <> nil, ', name: ', d.MethodName(code));
  shown := TPlain(code);
  shown(d);
  WriteLn('missing method: ', d.MethodAddress('nothing') = nil, ' ', TBase.MethodAddress('shown') = nil);
  d.Part := TPart.Create;
  WriteLn('field: ', d.FieldAddress('part') = @d.Part, ' ', d.FieldAddress('Other') = @d.Other, ' ',
    d.FieldAddress('none') = nil);
  d.Part.Free;
  d.Free;
  b.Free;
end.

// COMPILE-NOT: not implemented

// CHECK:      TDerived.Five 50
// CHECK-NEXT: TBase.Five 50
// CHECK-NEXT: TDerived.Seven 70
// CHECK-NEXT: TBase.Minus -10
// CHECK-NEXT: default handler 9
// CHECK-NEXT: default handler 7
// CHECK-NEXT: TBase.Hello 5
// CHECK-NEXT: TDerived.Bye 3
// CHECK-NEXT: default string handler Bye
// CHECK-NEXT: default string handler bye
// CHECK-NEXT: method found: TRUE, name: Shown
// CHECK-NEXT: TDerived.Shown
// CHECK-NEXT: missing method: TRUE TRUE
// CHECK-NEXT: field: TRUE TRUE TRUE
// CHECK-NEXT: exit code 0
