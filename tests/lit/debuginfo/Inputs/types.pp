{$mode delphi}
{ One type of every kind the debug information describes, each used by a
  global variable, and a run that shows the program still works. }
program types;

type
  TColour = (cRed, cGreen, cBlue);
  TSmall = 1..10;
  TRec = record
    a: LongInt;
    b: Byte;
  end;
  TBits = bitpacked record
    lo: 0..31;
    mid: 0..7;
  end;
  TStatic = array[2..5] of Word;
  TDyn = array of LongInt;
  TColours = set of TColour;
  PRec = ^TRec;
  TShort = string[20];
  TProc = procedure(x: LongInt);
  TMethod = procedure(x: LongInt) of object;
  TAnimal = class
  private
    FLegs: LongInt;
  public
    Name: AnsiString;
    constructor Create(legs: LongInt);
    function Legs: LongInt; virtual;
  end;

constructor TAnimal.Create(legs: LongInt);
begin
  FLegs := legs;
end;

function TAnimal.Legs: LongInt;
begin
  Result := FLegs;
end;

procedure Show(x: LongInt);
begin
  WriteLn('show ', x);
end;

var
  colour: TColour;
  small: TSmall;
  rec: TRec;
  bits: TBits;
  stat: TStatic;
  dyn: TDyn;
  colours: TColours;
  pr: PRec;
  short: TShort;
  ansi: AnsiString;
  wide: UnicodeString;
  proc: TProc;
  meth: TMethod;
  animal: TAnimal;
  d: Double;

begin
  colour := cGreen;
  small := 7;
  rec.a := 1;
  rec.b := 2;
  bits.mid := 5;
  stat[3] := 4;
  SetLength(dyn, 3);
  dyn[2] := 9;
  colours := [cRed, cBlue];
  pr := @rec;
  short := 'short';
  ansi := 'ansi';
  wide := 'wide';
  proc := Show;
  meth := nil;
  d := 1.5;
  animal := TAnimal.Create(4);
  proc(animal.Legs + pr^.a + Ord(colour) + small + bits.mid + stat[3] + dyn[2]);
  if cBlue in colours then WriteLn(short, ' ', ansi, ' ', Length(wide), ' ', d:0:1);
  animal.Free;
end.
