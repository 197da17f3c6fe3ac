#pragma once
// The output's per-class debug switches (SimOutput's "output/debug<Class>"
// options) declared as options of a component.

class Component;

// Declares the 185 switches on parent (the simulator), in order: debugAll,
// forceDebugAll, supressDebugAll, then one per class, each defaulting to
// debugAll's value.
void DeclareDebugSwitches(Component* parent);
