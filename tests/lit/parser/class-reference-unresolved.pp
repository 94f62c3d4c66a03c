// A class reference to a class that is never declared designates the error
// type: a member used through a variable of it (a constructor call, a class
// method, with or without arguments) reports nothing more, and the module
// stops as after any error.
// RUN: not %zek -vq %s 2>&1 | FileCheck %s --implicit-check-not=Error: --implicit-check-not=Internal
{$mode objzek}
program classofunresolved;
type
  TPlugin = class
    constructor Create(aid: integer); virtual;
  end;
  // CHECK: class-reference-unresolved.pp([[@LINE+1]],{{[0-9]+}}) Error: (5009) Forward type not resolved "TXlugin"
  TPluginClass = class of TXlugin;

constructor TPlugin.Create(aid: integer);
begin
end;

var
  c: TPluginClass;
  p: TPlugin;
begin
  c := nil;
  p := c.Create(1);
  writeln(c.ClassName);
  c.Free;
end.
// CHECK: Fatal: (10026) There were 1 errors compiling module, stopping
