{$mode delphi}
{ Typed identifiers handed out by a generic class: each specialisation
  keeps its own class variables, set up by its class constructor, counted
  by static and class methods, read through class properties with static
  getters, and reported by its class destructor at the end. }
program delphi_generic_class_counters;

type
  TIdSource<T> = class
  private
    class var FNext: Integer;
    class var FIssued: Integer;
    class var FPrefix: string;
    class var FWidth: Integer;
    class function GetIssued: Integer; static;
    class function GetPrefix: string; static;
  public
    class constructor Setup;
    class destructor Teardown;
    class function NextId: string; static;
    class procedure Skip(Count: Integer); static;
    class procedure Rename(const Prefix: string);
    class property Issued: Integer read GetIssued;
    class property Prefix: string read GetPrefix;
  end;

  TOrder = record
    Total: Currency;
  end;

  TCustomer = record
    Name: string[20];
    Age: Byte;
  end;

class constructor TIdSource<T>.Setup;
begin
  FNext := 1;
  FIssued := 0;
  FWidth := SizeOf(T);
  FPrefix := 'S' + Chr(Ord('0') + FWidth mod 10);
end;

class destructor TIdSource<T>.Teardown;
begin
  Writeln('closing ', FPrefix, ': ', FIssued, ' issued, next ', FNext);
end;

class function TIdSource<T>.GetIssued: Integer;
begin
  Result := FIssued;
end;

class function TIdSource<T>.GetPrefix: string;
begin
  Result := FPrefix;
end;

class function TIdSource<T>.NextId: string;

  function Padded(N: Integer): string;
  begin
    Str(N, Result);
    while Length(Result) < 4 do
      Result := '0' + Result;
  end;

begin
  Result := FPrefix + '-' + Padded(FNext);
  Inc(FNext);
  Inc(FIssued);
end;

class procedure TIdSource<T>.Skip(Count: Integer);
begin
  if Count > 0 then
    Inc(FNext, Count);
end;

class procedure TIdSource<T>.Rename(const Prefix: string);
begin
  Writeln('renaming ', FPrefix, ' to ', Prefix);
  FPrefix := Prefix;
end;

type
  TOrderIds = TIdSource<TOrder>;
  TCustomerIds = TIdSource<TCustomer>;

procedure IssueSome(Count: Integer);
var
  I: Integer;
begin
  for I := 1 to Count do
    Write(TOrderIds.NextId, ' ');
  Writeln;
end;

var
  I: Integer;
begin
  Writeln('prefixes: ', TOrderIds.Prefix, ' ', TCustomerIds.Prefix);
  IssueSome(3);
  TOrderIds.Skip(10);
  IssueSome(2);
  TCustomerIds.Rename('CUST');
  for I := 1 to 4 do
    Writeln('customer ', TCustomerIds.NextId);
  TCustomerIds.Skip(-5);
  Writeln('issued: orders ', TOrderIds.Issued, ', customers ', TCustomerIds.Issued);
  Writeln('bytes issued: ', TIdSource<Byte>.Issued, ' with prefix ', TIdSource<Byte>.Prefix);
end.
