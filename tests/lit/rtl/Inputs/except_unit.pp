{ A unit whose initialisation or finalisation raises an exception that
  nothing handles (-dRAISE_INIT, -dRAISE_FINAL).  The raised object is
  never touched on the way to the program's end, so a makeshift object with
  a class-table field does. }
{$mode objzek}
unit except_unit;

interface

procedure raise_fake;

implementation

var
  fake_class: array[0..15] of Pointer;
  fake_object: Pointer;

procedure raise_fake;
begin
  fake_object := @fake_class;
  raise TObject(@fake_object);
end;

initialization
  WriteLn('unit initializing');
{$ifdef RAISE_INIT}
  raise_fake;
  WriteLn('unit initialized');
{$endif}
finalization
  WriteLn('unit finalizing');
{$ifdef RAISE_FINAL}
  raise_fake;
  WriteLn('unit finalized');
{$endif}
end.
