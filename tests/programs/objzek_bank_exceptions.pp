{$mode objzek}
{ Bank accounts as classes; invalid operations raise exceptions of the
  program's own classes, caught with try..except and cleaned up with
  try..finally. }
program objzek_bank_exceptions;

type
  EBankError = class(TObject)
  private
    FMessage: string;
  public
    constructor Create(const msg: string);
    property Message: string read FMessage;
  end;

  EInsufficientFunds = class(EBankError);
  EAccountFrozen = class(EBankError);

  TAccount = class
  private
    FOwner: string;
    FBalance: longint;
    FFrozen: boolean;
  public
    constructor Create(const owner: string; opening: longint);
    procedure Deposit(amount: longint);
    procedure Withdraw(amount: longint);
    property Owner: string read FOwner;
    property Balance: longint read FBalance;
    property Frozen: boolean read FFrozen write FFrozen;
  end;

constructor EBankError.Create(const msg: string);
begin
  inherited Create;
  FMessage := msg;
end;

constructor TAccount.Create(const owner: string; opening: longint);
begin
  inherited Create;
  FOwner := owner;
  FBalance := opening;
end;

procedure TAccount.Deposit(amount: longint);
begin
  if FFrozen then
    raise EAccountFrozen.Create(FOwner + ': account is frozen');
  if amount <= 0 then
    raise EBankError.Create('deposit must be positive');
  FBalance := FBalance + amount;
end;

procedure TAccount.Withdraw(amount: longint);
begin
  if FFrozen then
    raise EAccountFrozen.Create(FOwner + ': account is frozen');
  if amount > FBalance then
    raise EInsufficientFunds.Create(FOwner + ': insufficient funds');
  FBalance := FBalance - amount;
end;

procedure Transfer(src, dst: TAccount; amount: longint);
begin
  src.Withdraw(amount);
  try
    dst.Deposit(amount);
  except
    { put the money back, then let the caller see the error }
    src.Deposit(amount);
    raise;
  end;
end;

var
  alice, bob: TAccount;
  failures: integer;

procedure Attempt(src, dst: TAccount; amount: longint);
begin
  try
    Transfer(src, dst, amount);
    writeln('moved ', amount, ' from ', src.Owner, ' to ', dst.Owner);
  except
    on E: EInsufficientFunds do
    begin
      inc(failures);
      writeln('refused: ', E.Message);
    end;
    on E: EBankError do
    begin
      inc(failures);
      writeln('bank error: ', E.Message);
    end;
  end;
end;

begin
  failures := 0;
  alice := TAccount.Create('alice', 100);
  bob := TAccount.Create('bob', 20);
  try
    Attempt(alice, bob, 30);
    Attempt(bob, alice, 80);
    bob.Frozen := true;
    Attempt(alice, bob, 10);
    bob.Frozen := false;
    Attempt(alice, bob, 0);
    Attempt(bob, alice, 50);
    writeln('alice ', alice.Balance, ', bob ', bob.Balance, ', failures ', failures);
  finally
    alice.Free;
    bob.Free;
    writeln('accounts closed');
  end;
end.
