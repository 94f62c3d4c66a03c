{$mode delphi}
{ The routine reference types of the program, as pairs of a plain type and
  generics of the same name: the plain one first for procedures, the
  generics first for functions. }
unit FuncTypes;

interface

type
  TProc = reference to procedure;
  TProc<T> = reference to procedure(const Arg: T);
  TProc<T1, T2> = reference to procedure(const Arg1: T1; const Arg2: T2);

  TFunc<T, TResult> = reference to function(const Arg: T): TResult;
  TFunc<TResult> = reference to function: TResult;
  TFunc = reference to function: Integer;

  TPredicate<T> = reference to function(const Arg: T): Boolean;

procedure RepeatCall(Count: Integer; const Action: TProc);

implementation

procedure RepeatCall(Count: Integer; const Action: TProc);
var
  i: Integer;
begin
  for i := 1 to Count do
    Action();
end;

end.
