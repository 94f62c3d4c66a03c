{$mode delphi}
{ Routine reference types that share their names with generics (TProc and
  TProc<T>, TFunc and TFunc<T, TResult>, TEvent and TEvent<T>), declared in
  units in both orders: a small report built with mapping, filtering and
  folding, counters captured by closures, and an event hub. }
program delphi_procref_pairs;

uses FuncTypes, Seqs, Events;

function Join(const Items: TArray<string>; const Sep: string): string;
var
  i: Integer;
begin
  Result := '';
  for i := 0 to High(Items) do
  begin
    if i > 0 then
      Result := Result + Sep;
    Result := Result + Items[i];
  end;
end;

function IntText(const Value: Integer): string;
begin
  Str(Value, Result);
end;

function MakeCounter(Start: Integer): TFunc;
var
  current: Integer;
begin
  current := Start;
  Result := function: Integer
    begin
      Result := current;
      Inc(current);
    end;
end;

var
  numbers, evens, squares: TArray<Integer>;
  words: TArray<string>;
  total: Integer;
  ticks: Integer;
  next: TFunc;
  greet: TFunc<string>;
  shout: TFunc<string, string>;
  tick: TProc;
  show: TProc<string>;
  hub: TEventHub;
  log: string;
begin
  numbers := TSeq.Range(1, 10);
  evens := TSeq.Filter<Integer>(numbers,
    function(const x: Integer): Boolean begin Result := x mod 2 = 0; end);
  squares := TSeq.Map<Integer, Integer>(evens,
    function(const x: Integer): Integer begin Result := x * x; end);
  words := TSeq.Map<Integer, string>(squares, IntText);
  writeln('even squares: ', Join(words, ', '));

  total := TSeq.Fold<Integer>(squares, 0,
    function(const p: TArray<Integer>): Integer begin Result := p[0] + p[1]; end);
  writeln('sum: ', total);

  show := procedure(const s: string) begin write('[', s, ']'); end;
  TSeq.ForEach<string>(words, show);
  writeln;
  TSeq.ForEachIndexed<string>(words,
    procedure(const i: Integer; const s: string) begin write(i, '=', s, ' '); end);
  writeln;

  ticks := 0;
  tick := procedure begin Inc(ticks); end;
  RepeatCall(5, tick);
  writeln('ticks: ', ticks);

  next := MakeCounter(40);
  next();
  writeln('counter: ', next(), ' ', next());

  greet := function: string begin Result := 'hello'; end;
  shout := function(const s: string): string begin Result := s + '!'; end;
  writeln(shout(greet()));

  hub := TEventHub.Create;
  log := '';
  hub.Subscribe(procedure begin log := log + 'a'; end);
  hub.Subscribe(procedure(const v: string) begin log := log + '<' + v + '>'; end);
  hub.Subscribe(procedure begin tick(); end);
  hub.Fire('x');
  hub.Fire('y');
  writeln('events: ', log, ' handlers=', hub.HandlerCount, ' ticks=', ticks);
  hub.Free;
end.
