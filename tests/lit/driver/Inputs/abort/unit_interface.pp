unit unit_interface;
interface
type
  R = record
    x: longint
    y: longint
  end;
implementation
end.
