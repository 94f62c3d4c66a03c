// Stand-ins for the parts of the whole-program optimiser not written yet:
// none are left.
