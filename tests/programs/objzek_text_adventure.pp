{$mode objzek}{$H+}
{ A small text adventure played from a script of commands.  The parser
  splits a line at everything that is not a letter (a set of char), drops
  filler words, and picks the verb with a case on strings; the exits of a
  room, the items lying in it and the items carried are sets of
  enumerations, walked with for..in. }
program objzek_text_adventure;

type
  TRoom = (rHall, rKitchen, rCellar, rGarden, rTower);
  TDir = (dNorth, dSouth, dEast, dWest, dUp, dDown);
  TItem = (iLamp, iKey, iBread, iRope, iCoin);
  TItems = set of TItem;
  TDirs = set of TDir;

const
  RoomName: array[TRoom] of string = ('hall', 'kitchen', 'cellar', 'garden', 'tower');
  DirName: array[TDir] of string = ('north', 'south', 'east', 'west', 'up', 'down');
  ItemName: array[TItem] of string = ('lamp', 'key', 'bread', 'rope', 'coin');
  ExitSet: array[TRoom] of TDirs = (
    [dNorth, dEast, dDown], [dSouth], [dUp], [dWest, dUp], [dDown]);
  Target: array[TRoom, TDir] of TRoom = (
    (rKitchen, rHall, rGarden, rHall, rHall, rCellar),
    (rKitchen, rHall, rKitchen, rKitchen, rKitchen, rKitchen),
    (rCellar, rCellar, rCellar, rCellar, rHall, rCellar),
    (rGarden, rGarden, rGarden, rHall, rTower, rGarden),
    (rTower, rTower, rTower, rTower, rTower, rGarden));
  Script: array[1..27] of string = (
    'Look around', 'take the lamp', 'go north', 'take bread and key',
    'take the spoon', 'inventory', 'eat bread', 'S', 'drop the lamp', 'd',
    'take coin', 'u', 'get lamp', 'down', 'take coin', 'up', 'go east',
    'climb up', 'take a rope', 'Climb UP', 'drop the coin', 'go west',
    'dance wildly', '...', 'score', 'quit', 'look');

var
  here: TRoom;
  carried, everTaken: TItems;
  roomItems: array[TRoom] of TItems;
  visited: set of TRoom;
  score, moves, k: integer;
  words: array[1..8] of string;
  wordCount: integer;
  finished: boolean;

function LowerWord(const s: string): string;
var
  i: integer;
begin
  result := s;
  for i := 1 to length(result) do
    if result[i] in ['A'..'Z'] then
      result[i] := chr(ord(result[i]) + 32);
end;

function IsFiller(const w: string): boolean;
begin
  case w of
    'the', 'a', 'an', 'and', 'to', 'at': result := true;
  else
    result := false;
  end;
end;

procedure SplitLine(const line: string);
const
  Letters = ['a'..'z', 'A'..'Z'];
var
  i, start: integer;
  w: string;
begin
  wordCount := 0;
  i := 1;
  while i <= length(line) do
    if line[i] in Letters then
    begin
      start := i;
      while (i <= length(line)) and (line[i] in Letters) do
        inc(i);
      w := LowerWord(copy(line, start, i - start));
      if not IsFiller(w) and (wordCount < high(words)) then
      begin
        inc(wordCount);
        words[wordCount] := w;
      end;
    end
    else
      inc(i);
end;

function FindItem(const w: string; out it: TItem): boolean;
var
  i: TItem;
begin
  for i := low(TItem) to high(TItem) do
    if ItemName[i] = w then
    begin
      it := i;
      exit(true);
    end;
  result := false;
end;

function FindDir(const w: string; out d: TDir): boolean;
var
  i: TDir;
begin
  for i := low(TDir) to high(TDir) do
    if (w = DirName[i]) or ((length(w) = 1) and (w[1] = DirName[i][1])) then
    begin
      d := i;
      exit(true);
    end;
  result := false;
end;

function ItemList(items: TItems): string;
var
  it: TItem;
begin
  result := '';
  for it in items do
    result := result + ' ' + ItemName[it];
end;

procedure Look;
var
  d: TDir;
  line: string;
begin
  writeln('You are in the ', RoomName[here], '.');
  if (here = rCellar) and not (iLamp in carried) then
  begin
    writeln('It is too dark to see.');
    exit;
  end;
  line := '';
  for d in ExitSet[here] do
    line := line + ' ' + DirName[d];
  writeln('Exits:', line);
  if roomItems[here] <> [] then
    writeln('You see:', ItemList(roomItems[here]));
end;

procedure Go(d: TDir);
begin
  if not (d in ExitSet[here]) then
    writeln('You cannot go ', DirName[d], ' from here.')
  else if (here = rGarden) and (d = dUp) and not (iRope in carried) then
    writeln('The wall is too steep without a rope.')
  else
  begin
    here := Target[here, d];
    inc(moves);
    if not (here in visited) then
    begin
      include(visited, here);
      if here = rTower then
        inc(score, 10);
    end;
    Look;
  end;
end;

procedure Take;
var
  n: integer;
  it: TItem;
begin
  if wordCount < 2 then
    writeln('Take what?');
  for n := 2 to wordCount do
    if not FindItem(words[n], it) then
      writeln('There is no ', words[n], ' here.')
    else if (here = rCellar) and not (iLamp in carried) then
      writeln('You fumble in the dark.')
    else if not (it in roomItems[here]) then
      writeln('There is no ', ItemName[it], ' here.')
    else
    begin
      exclude(roomItems[here], it);
      include(carried, it);
      if not (it in everTaken) then
      begin
        include(everTaken, it);
        inc(score, 5);
      end;
      writeln('Taken: ', ItemName[it], '.');
    end;
end;

procedure Drop;
var
  n: integer;
  it: TItem;
begin
  for n := 2 to wordCount do
    if FindItem(words[n], it) and (it in carried) then
    begin
      exclude(carried, it);
      include(roomItems[here], it);
      writeln('Dropped: ', ItemName[it], '.');
      if (it = iCoin) and (here = rTower) then
      begin
        exclude(roomItems[here], it);
        inc(score, 20);
        writeln('The coin falls into the wishing well.');
      end;
    end
    else
      writeln('You do not have that.');
end;

procedure Eat;
var
  it: TItem;
begin
  if (wordCount >= 2) and FindItem(words[2], it) and (it in carried) and (it = iBread) then
  begin
    exclude(carried, it);
    writeln('Delicious.');
  end
  else
    writeln('You cannot eat that.');
end;

procedure Inventory;
begin
  if carried = [] then
    writeln('You carry nothing.')
  else
    writeln('You carry:', ItemList(carried));
end;

procedure Perform(const line: string);
var
  d: TDir;
begin
  writeln('> ', line);
  SplitLine(line);
  if wordCount = 0 then
  begin
    writeln('Say something.');
    exit;
  end;
  case words[1] of
    'look', 'l': Look;
    'go', 'walk', 'climb':
      if (wordCount >= 2) and FindDir(words[2], d) then
        Go(d)
      else
        writeln('Go where?');
    'take', 'get': Take;
    'drop': Drop;
    'eat': Eat;
    'inventory', 'i': Inventory;
    'score': writeln('Score ', score, ' in ', moves, ' moves.');
    'quit':
      begin
        finished := true;
        writeln('Goodbye.');
      end;
  else
    if FindDir(words[1], d) then
      Go(d)
    else
      writeln('I do not know how to ', words[1], '.');
  end;
end;

begin
  here := rHall;
  visited := [rHall];
  carried := [];
  everTaken := [];
  roomItems[rHall] := [iLamp];
  roomItems[rKitchen] := [iBread, iKey];
  roomItems[rCellar] := [iCoin];
  roomItems[rGarden] := [iRope];
  roomItems[rTower] := [];
  score := 0;
  moves := 0;
  finished := false;
  k := 0;
  while not finished and (k < high(Script)) do
  begin
    inc(k);
    Perform(Script[k]);
  end;
  writeln('Commands read: ', k);
  Inventory;
  writeln('Final score: ', score);
end.
