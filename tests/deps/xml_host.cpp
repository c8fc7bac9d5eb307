// Nothing of its own: the module exists to carry tinyxml2 and export its
// classes, as acqcore does, without calling any of it itself.
