{$mode delphi}
{ A small device driven by messages: numbered and named messages reach
  their handler methods through Dispatch and DispatchStr, an unknown
  number goes to DefaultHandler, commands typed by name find published
  methods through MethodAddress, a class constructor runs before the
  program and a class destructor after it, and enumeration values are
  written, converted to text and read back by name. }
program delphi_messages_published;

type
  TLevel = (lvDebug, lvInfo, lvWarning, lvError);
  TColor = (clRed = 1, clGreen = 2, clBlue = 4);

  TNumMsg = record
    Id: Cardinal;
    Arg: Integer;
    Result: Integer;
  end;

  TStrMsg = record
    Name: ShortString;
    Arg: Integer;
  end;

  TCommand = procedure of object;

  {$M+}
  TDevice = class
  private
    class var FMessages: Integer;
  private
    FLevel: TLevel;
    FTotal: Integer;
    procedure MsgAdd(var M: TNumMsg); message 1;
    procedure MsgMul(var M: TNumMsg); message 2;
    procedure MsgLevel(var M: TNumMsg); message 7;
    procedure MsgReset(var M: TStrMsg); message 'reset';
    procedure MsgShow(var M: TStrMsg); message 'show';
  public
    class constructor Create;
    class destructor Destroy;
    procedure DefaultHandler(var Message); override;
    procedure Run(const Command: string);
    property Total: Integer read FTotal;
  published
    procedure Hello;
    procedure Status;
    procedure Twice;
  end;
  {$M-}

class constructor TDevice.Create;
begin
  FMessages := 0;
  Writeln('device class ready');
end;

class destructor TDevice.Destroy;
begin
  Writeln('device class done after ', FMessages, ' messages');
end;

procedure TDevice.MsgAdd(var M: TNumMsg);
begin
  Inc(FMessages);
  Inc(FTotal, M.Arg);
  M.Result := FTotal;
end;

procedure TDevice.MsgMul(var M: TNumMsg);
begin
  Inc(FMessages);
  FTotal := FTotal * M.Arg;
  M.Result := FTotal;
end;

procedure TDevice.MsgLevel(var M: TNumMsg);
begin
  Inc(FMessages);
  FLevel := TLevel(M.Arg);
  M.Result := Ord(FLevel);
end;

procedure TDevice.MsgReset(var M: TStrMsg);
begin
  Inc(FMessages);
  FTotal := M.Arg;
end;

procedure TDevice.MsgShow(var M: TStrMsg);
begin
  Inc(FMessages);
  Writeln('show: total ', FTotal, ', level ', FLevel);
end;

procedure TDevice.DefaultHandler(var Message);
begin
  Writeln('no handler for message ', TNumMsg(Message).Id);
  TNumMsg(Message).Result := -1;
end;

procedure TDevice.Hello;
begin
  Writeln('hello from a device at level ', FLevel);
end;

procedure TDevice.Status;
begin
  Writeln('status: total ', FTotal);
end;

procedure TDevice.Twice;
begin
  FTotal := FTotal * 2;
  Writeln('twice: ', FTotal);
end;

procedure TDevice.Run(const Command: string);
var
  M: TMethod;
  C: TCommand;
begin
  M.Code := MethodAddress(Command);
  if M.Code = nil then
    Writeln('unknown command ', Command)
  else
  begin
    M.Data := Self;
    Write(MethodName(M.Code), ': ');
    C := TCommand(M);
    C;
  end;
end;

procedure SendNum(D: TDevice; Id: Cardinal; Arg: Integer);
var
  M: TNumMsg;
begin
  M.Id := Id;
  M.Arg := Arg;
  M.Result := 0;
  D.Dispatch(M);
  Writeln('message ', Id, '(', Arg, ') -> ', M.Result);
end;

procedure SendStr(D: TDevice; const Name: string; Arg: Integer);
var
  M: TStrMsg;
begin
  M.Name := Name;
  M.Arg := Arg;
  D.DispatchStr(M);
end;

const
  Colors: array[0..2] of TColor = (clRed, clGreen, clBlue);

var
  D: TDevice;
  L: TLevel;
  C: TColor;
  S: string;
  Code: Integer;

begin
  Writeln('program starts');
  D := TDevice.Create;
  SendNum(D, 1, 5);
  SendNum(D, 2, 4);
  SendNum(D, 9, 1);
  SendNum(D, 7, 2);
  SendStr(D, 'show', 0);
  SendStr(D, 'reset', 3);
  SendStr(D, 'show', 0);
  D.Run('hello');
  D.Run('twice');
  D.Run('STATUS');
  D.Run('explode');
  for L := Low(TLevel) to High(TLevel) do
    Write(L, ' ');
  Writeln;
  for C in Colors do
    Write(C, '=', Ord(C), ' ');
  Writeln;
  Str(lvError, S);
  Writeln('text of the last level: ', S, ' (', Length(S), ' characters)');
  Val('clBlue', C, Code);
  Writeln('read back: ', C, ', code ', Code);
  Writeln('total ', D.Total);
  D.Free;
  Writeln('program ends');
end.
