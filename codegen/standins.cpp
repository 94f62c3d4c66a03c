// Stand-ins for the parts of the code generator that are not written yet.
// Each goes when its owner lands.
