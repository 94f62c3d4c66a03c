program popmsg;
{$PUSH}
{$WARN 5025 OFF}
procedure a; var xa: longint; begin end;
{$POP}
procedure b; var xb: longint; begin end;
{$WARN 5025 OFF}
{$PUSH}
{$WARN 5025 ON}
procedure c; var xc: longint; begin end;
{$POP}
procedure d; var xd: longint; begin end;
{$WARN 5025 ON}{$PUSH}{$WARN 5025 OFF}{$POP}
procedure e; var xe: longint; begin end;
{$NOTES OFF}{$PUSH}{$NOTES ON}
procedure f; var xf: longint; begin end;
{$POP}
procedure g; var xg: longint; begin end;
{$NOTES ON}
procedure h; var xh: longint; begin end;
begin a; b; c; d; e; f; g; h; end.
