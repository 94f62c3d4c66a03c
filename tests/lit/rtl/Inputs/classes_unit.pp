{$mode objzek}
unit classes_unit;

interface

type
  TRegistry = class
  public
    class var Names: AnsiString;
    class constructor Init;
    class destructor Done;
    class procedure Add(const name: AnsiString);
  end;

implementation

class constructor TRegistry.Init;
begin
  Names := 'boot';
  WriteLn('class constructor of TRegistry');
end;

class destructor TRegistry.Done;
begin
  WriteLn('class destructor of TRegistry: ', Names);
end;

class procedure TRegistry.Add(const name: AnsiString);
begin
  Names := Names + ',' + name;
end;

initialization
  WriteLn('initialization of classes_unit');
finalization
  WriteLn('finalization of classes_unit');
end.
