unit strs;
interface
resourcestring Greeting = 'a';
implementation
end.
