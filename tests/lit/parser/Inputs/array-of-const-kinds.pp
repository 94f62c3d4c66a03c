program aockinds;
{$mode objzek}
type
  TE = (ea, eb);
  IX = interface end;

procedure p(const a: array of const); begin end;
procedure pv(a: array of const; b: integer); begin end;
procedure po(a: array of integer); begin end;

var
  s: string; ss: shortstring; ws: widestring; us: unicodestring; c: char; wc: widechar;
  o: TObject; pp: pointer; pc: pchar; r: double; sg: single; b: boolean; cu: currency;
  i64: int64; q: qword; e: TE; w: word; bt: byte; intf: IX; cl: TClass; v: variant;
  ext: extended; d: array of integer;
begin
  p([1, 2]);
  p([s, ss, ws, us, c, wc, o, pp, pc, r, sg, b, cu, i64, q, e, w, bt, intf, cl, v, ext]);
  p(['x', 'xy', 1.5, nil, TObject, 1000000, -3, true, 'a' + s]);
  pv([1], 2);
  p([]); pv([], 0); po([]); d := [];
end.
