unit sec;
interface
var s: longint section 'mysect';
threadvar t: word;
implementation
var hidden: int64;
end.
