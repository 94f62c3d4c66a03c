{ The routines of variants beyond the assignments and operators of the
  system unit: Null and Unassigned, the type code of a variant, and its
  text. }
{$mode zek}
unit variants;

interface

{ A variant that holds no value (varNull). }
function Null: Variant;
{ A variant that was never given a value (varEmpty). }
function Unassigned: Variant;
{ The type code of what v holds. }
function VarType(const v: Variant): Word;
function VarIsNull(const v: Variant): Boolean;
function VarIsEmpty(const v: Variant): Boolean;
{ Whether v holds a string. }
function VarIsStr(const v: Variant): Boolean;
{ Whether v holds an integer or a real. }
function VarIsNumeric(const v: Variant): Boolean;
{ The text of v; Null and Empty give the empty string. }
function VarToStr(const v: Variant): AnsiString;
{ Releases what v holds and leaves it empty. }
procedure VarClear(var v: Variant);

implementation

function Null: Variant;
var
  v: Variant;
begin
  TVarData(v).VType := varNull;
  Null := v;
end;

function Unassigned: Variant;
var
  v: Variant;
begin
  Unassigned := v;
end;

function VarType(const v: Variant): Word;
begin
  VarType := TVarData(v).VType;
end;

function VarIsNull(const v: Variant): Boolean;
begin
  VarIsNull := TVarData(v).VType = varNull;
end;

function VarIsEmpty(const v: Variant): Boolean;
begin
  VarIsEmpty := TVarData(v).VType = varEmpty;
end;

function VarIsStr(const v: Variant): Boolean;
begin
  case TVarData(v).VType of
    varString, varUString, varOleStr:
      VarIsStr := True;
  else
    VarIsStr := False;
  end;
end;

function VarIsNumeric(const v: Variant): Boolean;
begin
  case TVarData(v).VType of
    varSmallInt, varInteger, varSingle, varDouble, varCurrency, varShortInt, varByte, varWord,
    varLongWord, varInt64, varQWord:
      VarIsNumeric := True;
  else
    VarIsNumeric := False;
  end;
end;

function VarToStr(const v: Variant): AnsiString;
begin
  if (TVarData(v).VType = varNull) or (TVarData(v).VType = varEmpty) then
    VarToStr := ''
  else
    VarToStr := v;
end;

procedure VarClear(var v: Variant);
var
  empty: Variant;
begin
  v := empty;
end;

end.
