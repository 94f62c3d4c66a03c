#ifndef ZEK_CODEGEN_PARAMGR_H
#define ZEK_CODEGEN_PARAMGR_H

// The parameter manager: how the target passes parameters and results.
// One global instance, the target's.

class tparamanager {
public:
  virtual ~tparamanager() = default;

  // Whether the arguments of a call are pushed one by one rather than
  // stored into an area reserved in advance.
  virtual bool outgoing_parameters_pushed() const;
};

// The target's parameter manager; never nil.
extern tparamanager* paramanager;

#endif
