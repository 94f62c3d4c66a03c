{$mode delphiunicode}
{ A small JSON writer: a class builds text from nested objects and arrays
  of unicode strings, escaping quotes, backslashes and control and
  non-ASCII characters. }
program dunicode_json_writer;

type
  TJsonWriter = class
  private
    FText: string;
    FNeedComma: array of Boolean;
    procedure Separate;
    function Escape(const s: string): string;
  public
    procedure BeginObject;
    procedure EndObject;
    procedure BeginArray(const key: string);
    procedure EndArray;
    procedure Key(const k: string);
    procedure Str(const k, v: string);
    procedure Int(const k: string; v: Integer);
    procedure Bool(const k: string; v: Boolean);
    procedure Item(const v: string);
    property Text: string read FText;
  end;

const
  Hex: string = '0123456789abcdef';

procedure TJsonWriter.Separate;
begin
  if Length(FNeedComma) > 0 then
  begin
    if FNeedComma[High(FNeedComma)] then
      FText := FText + ',';
    FNeedComma[High(FNeedComma)] := True;
  end;
end;

function TJsonWriter.Escape(const s: string): string;
var
  c: Char;
  code: Integer;
begin
  Result := '"';
  for c in s do
    case c of
      '"': Result := Result + '\"';
      '\': Result := Result + '\\';
      #10: Result := Result + '\n';
      #9: Result := Result + '\t';
    else
      code := Ord(c);
      if (code < 32) or (code > 126) then
        Result := Result + '\u' + Hex[(code shr 12) and 15 + 1] + Hex[(code shr 8) and 15 + 1] +
          Hex[(code shr 4) and 15 + 1] + Hex[code and 15 + 1]
      else
        Result := Result + c;
    end;
  Result := Result + '"';
end;

procedure TJsonWriter.BeginObject;
begin
  Separate;
  FText := FText + '{';
  SetLength(FNeedComma, Length(FNeedComma) + 1);
  FNeedComma[High(FNeedComma)] := False;
end;

procedure TJsonWriter.EndObject;
begin
  SetLength(FNeedComma, Length(FNeedComma) - 1);
  FText := FText + '}';
end;

procedure TJsonWriter.Key(const k: string);
begin
  Separate;
  FText := FText + Escape(k) + ':';
end;

procedure TJsonWriter.BeginArray(const key: string);
begin
  Self.Key(key);
  FText := FText + '[';
  SetLength(FNeedComma, Length(FNeedComma) + 1);
  FNeedComma[High(FNeedComma)] := False;
end;

procedure TJsonWriter.EndArray;
begin
  SetLength(FNeedComma, Length(FNeedComma) - 1);
  FText := FText + ']';
end;

procedure TJsonWriter.Str(const k, v: string);
begin
  Key(k);
  FText := FText + Escape(v);
end;

procedure TJsonWriter.Int(const k: string; v: Integer);
var
  s: string;
begin
  Key(k);
  System.Str(v, s);
  FText := FText + s;
end;

procedure TJsonWriter.Bool(const k: string; v: Boolean);
begin
  Key(k);
  if v then
    FText := FText + 'true'
  else
    FText := FText + 'false';
end;

procedure TJsonWriter.Item(const v: string);
begin
  Separate;
  FText := FText + Escape(v);
end;

var
  w: TJsonWriter;

begin
  w := TJsonWriter.Create;
  w.BeginObject;
  w.Str('name', 'Zo' + #$00EB + ' "the cat"');
  w.Int('age', 4);
  w.Bool('indoor', True);
  w.Str('path', 'C:\pets\zoe');
  w.BeginArray('toys');
  w.Item('mouse');
  w.Item('ball'#10'of yarn');
  w.Item(#$03C0);
  w.EndArray;
  w.Key('owner');
  w.BeginObject;
  w.Str('city', 'K' + #$00F8 + 'benhavn');
  w.Int('pets', 2);
  w.EndObject;
  w.EndObject;
  Writeln(w.Text);
  Writeln('length: ', Length(w.Text));
  w.Free;
end.
