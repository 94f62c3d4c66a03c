#ifndef ZEK_LINK_LINK_H
#define ZEK_LINK_LINK_H

// The linker object and the import and export libraries of the current
// target, made at compiler start and freed at compiler end.
//
// No linker or library class is registered yet, so the base classes are
// made; they hold nothing and link nothing.

// Links the object files of a program or library.
class TLinker {
public:
  TLinker() = default;
  virtual ~TLinker() = default;
  TLinker(const TLinker&) = delete;
  TLinker& operator=(const TLinker&) = delete;
};

// Writes the import library of the routines a module imports.
class timportlib {
public:
  timportlib() = default;
  virtual ~timportlib() = default;
  timportlib(const timportlib&) = delete;
  timportlib& operator=(const timportlib&) = delete;

  bool not_supported_reported = false;
};

// Collects the routines and variables a library exports.
class texportlib {
public:
  texportlib() = default;
  virtual ~texportlib() = default;
  texportlib(const texportlib&) = delete;
  texportlib& operator=(const texportlib&) = delete;
};

// The instances; nil outside compiler start and end.
extern TLinker* current_linker;
extern timportlib* current_import_library;
extern texportlib* current_export_library;

// Make the instance (replacing one that is left) and free it, leaving nil.
void make_linker_instance();
void free_linker_instance();
void make_import_library_instance();
void free_import_library_instance();
void make_export_library_instance();
void free_export_library_instance();

#endif
