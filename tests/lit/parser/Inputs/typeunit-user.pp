program tp;
uses typeunit;
{$if sizeof(R) <> 12} {$error R} {$endif}
{$if sizeof(PR) <> 7} {$error PR} {$endif}
{$if high(E) <> 6} {$error E} {$endif}
{$if sizeof(A) <> 40} {$error A} {$endif}
{$if sizeof(S) <> 32} {$error S} {$endif}
{$if sizeof(V) <> 16} {$error V} {$endif}
{$if sizeof(P) <> 4} {$error P} {$endif}
{$if sizeof(F) <> 4} {$error F} {$endif}
{$if sizeof(D) <> 4} {$error D} {$endif}
{$if high(Sub) <> 9} {$error Sub} {$endif}
{$if sizeof(M) <> 12} {$error M} {$endif}
var r: R; pr: P; ee: E;
begin
  pr := @r;
  pr^.b := 3;
  ee := e2;
end.
