unit rsi;
interface
resourcestring Greeting = 'a';
const p: ansistring = Greeting;
implementation
end.
