{$mode delphi}
{ Generic and plain declarations that share a name, as Delphi code mixes
  them: a plain class and a generic class both called TBox, a plain and a
  generic function both called Pick, and generic records used through
  their specialisations.  The plain name always means the plain
  declaration; type arguments select the generic one. }
program delphi_generic_names;

type
  TBox = class
  private
    FLabel: string;
  public
    constructor Create(const ALabel: string);
    function Describe: string;
  end;

  TBox<T> = class
  private
    FValue: T;
  public
    constructor Create(const AValue: T);
    property Value: T read FValue write FValue;
  end;

  TPair<A, B> = record
    First: A;
    Second: B;
  end;

constructor TBox.Create(const ALabel: string);
begin
  inherited Create;
  FLabel := ALabel;
end;

function TBox.Describe: string;
begin
  Result := 'box "' + FLabel + '"';
end;

constructor TBox<T>.Create(const AValue: T);
begin
  inherited Create;
  FValue := AValue;
end;

function Pick: Integer; overload;
begin
  Result := 7;
end;

function Pick<T>(const A, B: T; First: Boolean): T; overload;
begin
  if First then Result := A else Result := B;
end;

function MakePair(N: Integer; const S: string): TPair<Integer, string>;
begin
  Result.First := N;
  Result.Second := S;
end;

var
  Plain: TBox;
  Numbers: TBox<Integer>;
  Words: TBox<string>;
  P: TPair<Integer, string>;
  I, Total: Integer;
begin
  Plain := TBox.Create('plain');
  WriteLn(Plain.Describe, ' is a ', Plain.ClassName);
  Numbers := TBox<Integer>.Create(40);
  Numbers.Value := Numbers.Value + 2;
  WriteLn('numbers hold ', Numbers.Value);
  Words := TBox<string>.Create('gen');
  Words.Value := Words.Value + 'eric';
  WriteLn('words hold ', Words.Value);

  I := Pick;
  WriteLn('plain pick: ', I);
  WriteLn('generic pick: ', Pick<Integer>(3, 4, False), ' ',
          Pick<string>('left', 'right', True));

  Total := 0;
  for I := 1 to 5 do
  begin
    P := MakePair(I * I, 'sq');
    Total := Total + P.First;
  end;
  WriteLn('sum of squares: ', Total, ' (', P.Second, ')');

  Words.Free;
  Numbers.Free;
  Plain.Free;
end.
