#pragma once
// glider's simulator: the base simulator on an idealised machine. Every
// static instruction of every application has a processing element of its
// own (column = the application's asid, row = the instruction's id), every
// message is delivered within the call that sends it, and every application
// has one store buffer with one memory interface that perform its released
// memory requests at once (or, with slowStoreBuffer, one cycle later).
#include <string>

#include "Trellis/Driver/SimpleSimulator.h"

class FunctionalSubstrate;
class FunctionalInterconnect;

class FunctionalSimulator : public SimpleSimulator {
 public:
  FunctionalSimulator(OptionSet& options, const std::string& name);
  ~FunctionalSimulator() override;

  void SetupApplications() override;
  void AddApplication(Application* application) override;
  void BuildStoreBuffer(Application* application) override;
  void ResetStoreBuffers() override;
  void BuildComponents() override;

  FunctionalSubstrate* GetSubstrate() const;
  FunctionalInterconnect* GetInterconnect() const;

  bool slowStoreBuffer;
};
