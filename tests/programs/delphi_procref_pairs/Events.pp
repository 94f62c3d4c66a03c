{$mode delphi}
{ Named events whose handlers are routine references; a handler list of
  the plain event type and one of its generic twin. }
unit Events;

interface

type
  TEvent<T> = reference to procedure(const Value: T);
  TEvent = reference to procedure;

  TEventHub = class
  private
    FPlain: TArray<TEvent>;
    FValued: TArray<TEvent<string>>;
  public
    procedure Subscribe(const Handler: TEvent); overload;
    procedure Subscribe(const Handler: TEvent<string>); overload;
    procedure Fire(const Value: string);
    function HandlerCount: Integer;
  end;

implementation

procedure TEventHub.Subscribe(const Handler: TEvent);
begin
  SetLength(FPlain, Length(FPlain) + 1);
  FPlain[High(FPlain)] := Handler;
end;

procedure TEventHub.Subscribe(const Handler: TEvent<string>);
begin
  SetLength(FValued, Length(FValued) + 1);
  FValued[High(FValued)] := Handler;
end;

procedure TEventHub.Fire(const Value: string);
var
  i: Integer;
begin
  for i := 0 to High(FPlain) do
    FPlain[i]();
  for i := 0 to High(FValued) do
    FValued[i](Value);
end;

function TEventHub.HandlerCount: Integer;
begin
  Result := Length(FPlain) + Length(FValued);
end;

end.
