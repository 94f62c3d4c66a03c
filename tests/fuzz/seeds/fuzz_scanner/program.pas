program p;
{$mode objzek}{$H+}
{$DEFINE X:=1}{$IF defined(X) and (X>0)}
const s = #65'abc''d'; { comment (* nested *) }
{$ELSEIF 0}
{$ELSE}
{$ENDIF}
{$IFDEF WASI}{$I %DATE%}{$ENDIF}
begin writeln(s, $FF, %101, &17, 1.5e3); // end
end.
