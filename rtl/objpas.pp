{ The unit the object modes load by default: in these modes Integer is
  32 bits wide, ParamStr gives an AnsiString, and files are also assigned
  and closed under the names AssignFile and CloseFile. }
{$mode zek}
unit objpas;

{$modeswitch out}
{$modeswitch generics}

interface

type
  Integer = LongInt;
  PInteger = ^Integer;
  { A dynamic array of any element type. }
  generic TArray<T> = array of T;

const
  MaxInt = MaxLongint;

function ParamStr(l: LongInt): AnsiString;

procedure AssignFile(out t: Text; const name: ShortString);
procedure AssignFile(out f: File; const name: ShortString);
procedure AssignFile(out f: TypedFile; const name: ShortString);
procedure CloseFile(var t: Text);
procedure CloseFile(var f: File);
procedure CloseFile(var f: TypedFile);

implementation

function ParamStr(l: LongInt): AnsiString;
var
  r: AnsiString;
  n: SizeInt;
begin
  r := '';
  n := zek_param_copy(l, nil, 0);
  if n > 0 then
  begin
    SetLength(r, n);
    zek_param_copy(l, PChar(r), n);
  end;
  ParamStr := r;
end;

procedure AssignFile(out t: Text; const name: ShortString);
begin
  System.Assign(t, name);
end;

procedure AssignFile(out f: File; const name: ShortString);
begin
  System.Assign(f, name);
end;

procedure AssignFile(out f: TypedFile; const name: ShortString);
begin
  System.Assign(f, name);
end;

procedure CloseFile(var t: Text);
begin
  System.Close(t);
end;

procedure CloseFile(var f: File);
begin
  System.Close(f);
end;

procedure CloseFile(var f: TypedFile);
begin
  System.Close(f);
end;

end.
