// The output path: groups, miss penalties, the output queue, the ports and
// their offers to the cluster, and the two magic roads.
#include <gtest/gtest.h>

#include "PERig.h"
#include "Trellis/Dataflow/InstructionFactory.h"

using namespace petest;

namespace {

typedef std::vector<std::pair<std::string, std::string>> Options;

class Output : public testing::Test {
 protected:
  void TearDown() override { InstructionFactory::Clear(); }
};

// The cycle in which the fork fired.
Cycle FiringCycle(const Machine& m) { return m.sim->executions.at(0).cycle; }

TEST_F(Output, TwoGroupsGoThroughOnePortOneAfterTheOther) {
  Machine m(Options{{"-sim/PE/outputPortCount", "1"}});
  m.At(Machine::fork, 0, Data(0, 1));
  m.Send(Machine::fork, 0, Data(7, 1));
  m.sim->Run(6);
  const Cycle c = FiringCycle(m);
  // Output 0's three messages in the firing cycle, output 1's in the next.
  const std::vector<Cycle> expected = {c, c, c, c + 1};
  EXPECT_EQ(m.OfferCycles(), expected);
  std::vector<InstructionID> to;
  for (auto& o : m.sim->cluster->offers) to.push_back(static_cast<InstructionState*>(o.message->dst.dst)->inst->id);
  EXPECT_EQ(to, (std::vector<InstructionID>{Machine::sink0, Machine::sink1, Machine::sink2, Machine::sink3}));
  const OspreyProcessingElement::Options& o = *m.sim->peOptions;
  EXPECT_EQ(o.outputsProduced, 4u);
  EXPECT_EQ(o.messagesProduced, 4u);
  EXPECT_EQ(o.outputsBuffered, 4u);
  EXPECT_EQ(o.outputsDebuffered, 4u);
  EXPECT_EQ(o.outputsSent, 4u);
  EXPECT_EQ(o.outputsRemoved, 0u);
  EXPECT_EQ(m.sim->resets.size(), 4u);
  EXPECT_TRUE(m.pe[0]->outputPorts[0].Free());
}

TEST_F(Output, ThreeInvocationsShareTwoPortsInQueueOrder) {
  Machine m(Options{{"-sim/PE/executePerCycle", "3"}});
  m.At(Machine::pass, 0, Data(0, 1));
  for (uint64_t v : {1, 2, 3}) m.Send(Machine::pass, 0, Data(v, static_cast<Wave>(v)));
  bool accept = false;
  m.sim->cluster->decide = [&](const TrellisMessageConstRef&) { return accept; };
  m.sim->Run(2);
  const Cycle c = FiringCycle(m);
  ASSERT_EQ(m.sim->executions.size(), 3u);
  EXPECT_EQ(m.Offered(c), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(m.pe[0]->outputQueue.size(), 1u);
  accept = true;
  m.sim->Run(3);
  EXPECT_EQ(m.Offered(c + 1), (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(m.Offered(c + 2), (std::vector<uint64_t>{3}));
  EXPECT_EQ(m.sim->peOptions->outputsSent, 3u);
}

TEST_F(Output, ARejectedMessageIsOfferedAgainAndCountedOnce) {
  Machine m;
  m.At(Machine::pass, 0, Data(0, 1));
  m.Send(Machine::pass, 0, Data(5, 1));
  int rejects = 2;
  m.sim->cluster->decide = [&](const TrellisMessageConstRef&) { return rejects-- <= 0; };
  const OspreyProcessingElement::Options& o = *m.sim->peOptions;
  m.sim->Run(2);
  const Cycle c = FiringCycle(m);
  EXPECT_EQ(o.outputsSent, 0u);
  m.sim->Run(1);
  EXPECT_EQ(o.outputsSent, 0u);
  m.sim->Run(1);
  EXPECT_EQ(o.outputsSent, 1u);
  m.sim->Run(3);
  EXPECT_EQ(m.OfferCycles(), (std::vector<Cycle>{c, c + 1, c + 2}));
  EXPECT_EQ(m.sim->resets.size(), 3u);  // prepared anew for every offer
  EXPECT_EQ(o.outputsSent, 1u);
  EXPECT_EQ(o.outputsBuffered, 1u);
  EXPECT_EQ(o.outputsDebuffered, 1u);
}

struct DelayCase {
  const char* name;
  Options options;
  int id;
  bool storeMiss;  // first execution after a placement (not a prefetch)
  bool tableMiss;  // an operand missed in the matching table
  Cycle delay;
  uint32_t trellisMissDelayed, matchTableDelayed;
};

TEST_F(Output, MissPenaltiesHoldTheOutputsBack) {
  const std::vector<DelayCase> cases = {
      {"hit", {}, Machine::pass, false, false, 0, 0, 0},
      {"store miss", {}, Machine::pass, true, false, 32, 1, 0},
      {"store miss, no penalty", {{"-sim/PE/addTrellisMissDelay", "false"}}, Machine::pass, true, false, 0, 0, 0},
      {"store miss of 5", {{"-sim/PE/trellisMissDelay", "5"}}, Machine::pass, true, false, 5, 1, 0},
      {"table miss alone adds nothing by default", {}, Machine::pass, false, true, 0, 0, 0},
      {"table miss", {{"-sim/PE/addMatchTableMissDelay", "true"}}, Machine::pass, false, true, 10, 0, 1},
      {"both", {{"-sim/PE/addMatchTableMissDelay", "true"}}, Machine::pass, true, true, 42, 1, 1},
      {"tc is never delayed by a store miss", {}, Machine::tc, true, false, 0, 0, 0},
  };
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(c.name);
    Machine m(c.options);
    if (c.tableMiss) {
      // Another key holds set 0's only line.
      m.At(Machine::add, 0, Data(0, 99));
      m.Send(Machine::add, 0, Data(0, 99));
      m.sim->Run(2);
    }
    m.At(c.id, 0, Data(0, 1), 0, c.storeMiss);
    m.Send(c.id, 0, Data(0, 1));
    if (c.id == Machine::tc) m.Send(c.id, 1, Data(3, 1));
    m.sim->Run(60);
    ASSERT_EQ(m.sim->cluster->offers.size(), 1u);
    const Cycle fired = m.sim->executions.back().cycle;
    EXPECT_EQ(m.sim->cluster->offers[0].cycle, fired + c.delay);
    EXPECT_EQ(m.sim->peOptions->trellisMissDelayed, c.trellisMissDelayed);
    EXPECT_EQ(m.sim->peOptions->matchTableDelayed, c.matchTableDelayed);
    EXPECT_EQ(m.sim->trellisMisses, c.storeMiss ? 1u : 0u);
    EXPECT_TRUE(m.pe[0]->missMap.empty());
  }
}

TEST_F(Output, DelayedInvocationsFallDueInTheOrderTheyFired) {
  Machine m(Options{{"-sim/PE/executePerCycle", "3"}, {"-sim/PE/outputPortCount", "1"}});
  for (ThreadID t : {0, 1, 2}) m.At(Machine::pass, 0, Data(0, 1, t), 0, true);
  for (ThreadID t : {2, 0, 1}) m.Send(Machine::pass, 0, Data(10 + t, 1, t));
  m.sim->Run(40);
  EXPECT_EQ(m.Offered(), (std::vector<uint64_t>{12, 10, 11}));
}

TEST_F(Output, MagicDataWithoutDelayReachesTheConsumersElementInTheFiringCycle) {
  Machine m(Options{}, 2);
  m.sim->magicData = true;
  m.At(Machine::pass, 0, Data(0, 1));
  OspreyInstructionState* sink = m.PlaceInstance(Machine::sink0, 0, 1);
  m.sim->Run(3);  // past the start-up cycle: both elements idle
  m.Send(Machine::pass, 0, Data(8, 1));
  m.sim->Step();
  m.sim->Step();
  ASSERT_EQ(m.sim->executions.size(), 1u);
  const Cycle c = FiringCycle(m);
  // Handed over inside the firing: in the consumer's element now, its
  // delivery reported; no group, no port, no fan-out.
  ASSERT_EQ(m.pe[1]->receivedMessages.size(), 1u);
  EXPECT_EQ(static_cast<const TrellisMessage*>(m.pe[1]->receivedMessages[0].get())->dst.dst, sink);
  EXPECT_EQ(m.sim->deliveries.back().second, m.pe[1]);
  const OspreyProcessingElement::Options& o = *m.sim->peOptions;
  EXPECT_EQ(o.outputsProduced, 0u);
  EXPECT_EQ(o.messagesProduced, 1u);
  EXPECT_EQ(o.instructionFanout.Sum(), 0u);
  EXPECT_TRUE(m.pe[0]->outputQueue.empty());
  m.sim->Run(3);
  EXPECT_TRUE(m.sim->cluster->offers.empty());
  ASSERT_EQ(m.sim->executions.size(), 2u);  // the sink fired on its element
  EXPECT_EQ(m.sim->executions[1].cycle, c + 1);
}

TEST_F(Output, MagicDataWithADelayGoesToWhereTheConsumerIsWhenItFallsDue) {
  Machine m(Options{{"-sim/PE/magicDataDelay", "3"}}, 3);
  m.sim->magicData = true;
  m.At(Machine::pass, 0, Data(0, 1));
  OspreyInstructionState* sink = m.PlaceInstance(Machine::sink0, 0, 1);
  m.Send(Machine::pass, 0, Data(8, 1));
  m.sim->Run(2);
  const Cycle c = FiringCycle(m);
  m.sim->Place(sink, m.pe[2]);  // moved after the firing
  while (m.sim->CurrentCycle < c + 3) {
    m.sim->Step();
    EXPECT_TRUE(m.pe[2]->receivedMessages.empty());
  }
  m.sim->Step();  // cycle c + 3
  EXPECT_EQ(m.pe[2]->receivedMessages.size(), 1u);
  EXPECT_TRUE(m.pe[1]->receivedMessages.empty());
  EXPECT_TRUE(m.sim->cluster->offers.empty());
}

TEST_F(Output, TheMagicMemoryRoadGoesToTheStoreBufferOfTheFirstCluster) {
  Machine m;
  m.sim->magicMemory = true;
  m.sim->magicData = true;  // data still takes its own road; requests are no data
  m.At(Machine::load, 0, Data(0, 1));
  m.Send(Machine::load, 0, Data(0x1000, 1));
  m.sim->Run(3);
  ASSERT_EQ(m.sim->magicMemoryMessages.size(), 1u);
  EXPECT_TRUE(m.sim->magicMemoryMessages[0].first->value->IsA(Trellis::MemoryRequest));
  EXPECT_EQ(m.sim->magicMemoryMessages[0].first->dst.dst, m.sim->memories[0]);
  EXPECT_EQ(m.sim->magicMemoryMessages[0].second.column, 0u);
  EXPECT_EQ(m.sim->magicMemoryMessages[0].second.row, 0u);
  EXPECT_NE(m.pe[0]->location.column, 0u);
  EXPECT_TRUE(m.sim->cluster->offers.empty());
  EXPECT_EQ(m.sim->peOptions->outputsProduced, 0u);
}

TEST_F(Output, WithoutMagicRoadsARequestIsAGroupLikeAnyOther) {
  Machine m;
  m.At(Machine::load, 0, Data(0, 1));
  m.Send(Machine::load, 0, Data(0x1000, 1));
  m.sim->Run(3);
  ASSERT_EQ(m.sim->cluster->offers.size(), 1u);
  EXPECT_EQ(m.sim->cluster->offers[0].message->dst.dst, m.sim->memories[0]);
  EXPECT_EQ(m.sim->peOptions->outputsProduced, 1u);
}

TEST_F(Output, MessagesToTheSameElementAreCounted) {
  Machine m;
  m.At(Machine::pass, 0, Data(0, 1));
  m.PlaceInstance(Machine::sink0, 0);
  m.Send(Machine::pass, 0, Data(1, 1));
  m.sim->Run(3);
  EXPECT_EQ(m.sim->peOptions->messagesToSelf, 1u);
}

// Two port operations outside the cycle: removing a message from the groups
// still to be sent, and writing one message into the port's single buffer.
// They start from the fork fired under one output port whose offers the
// cluster refuses: its first group (sink0..sink2) in the port's buffers, the
// second (sink3's message) still with the invocation.
struct RefusedFork {
  RefusedFork() : m(Options{{"-sim/PE/outputPortCount", "1"}}) {
    m.At(Machine::fork, 0, Data(0, 1));
    m.sim->cluster->decide = [](const TrellisMessageConstRef&) { return false; };
    m.Send(Machine::fork, 0, Data(7, 1));
    m.sim->Run(2);
  }
  OspreyProcessingElement::PEOutputPort& Port() { return m.pe[0]->outputPorts[0]; }
  Machine m;
};

TEST_F(Output, RemovingAMessageDropsItFromTheWaitingGroupsOnly) {
  RefusedFork r;
  Machine& m = r.m;
  OspreyProcessingElement::PEOutputPort& port = r.Port();
  ASSERT_FALSE(port.Free());
  ASSERT_EQ(port.LoadedEnd() - port.LoadedBegin(), 3);
  ASSERT_EQ(port.fireable->GroupsLeft(), 1u);
  const TrellisMessageConstRef loaded = port.LoadedBegin()->Read().downcast_or_abort<TrellisMessage>();
  const TrellisMessageConstRef last = port.fireable->FirstGroup().front();
  // A message of the group already loaded is not among the waiting ones.
  port.RemoveMessage(loaded);
  EXPECT_EQ(m.sim->peOptions->outputsRemoved, 0u);
  EXPECT_EQ(port.fireable->GroupsLeft(), 1u);
  EXPECT_EQ(port.LoadedEnd() - port.LoadedBegin(), 3);
  // The waiting one goes, and its group, left empty, with it.
  port.RemoveMessage(last);
  EXPECT_EQ(m.sim->peOptions->outputsRemoved, 1u);
  EXPECT_EQ(port.fireable->GroupsLeft(), 0u);
  EXPECT_EQ(port.fireable->MessagesLeft(), 0u);
  EXPECT_EQ(port.LoadedEnd() - port.LoadedBegin(), 3);
  // Once the buffers are taken the port is free: nothing is left to send.
  m.sim->cluster->decide = [](const TrellisMessageConstRef&) { return true; };
  m.sim->Run(2);
  EXPECT_TRUE(port.Free());
  EXPECT_EQ(m.sim->peOptions->outputsSent, 3u);
  std::vector<InstructionID> to;
  for (auto& o : m.sim->cluster->offers)
    if (o.accepted) to.push_back(static_cast<InstructionState*>(o.message->dst.dst)->inst->id);
  EXPECT_EQ(to, (std::vector<InstructionID>{Machine::sink0, Machine::sink1, Machine::sink2}));
}

TEST_F(Output, LoadingOneMessageWritesTheSingleBufferUnaccepted) {
  RefusedFork r;
  Machine& m = r.m;
  OspreyProcessingElement::PEOutputPort& port = r.Port();
  ASSERT_EQ(m.sim->peOptions->outputsBuffered, 3u);
  const TrellisMessageConstRef last = port.fireable->FirstGroup().front();
  port.buffer.Accept();
  port.LoadOneMessages(last);
  EXPECT_EQ(port.buffer.Read(), MessageConstRef(last));
  EXPECT_FALSE(port.buffer.MessageWasSent());
  EXPECT_EQ(m.sim->peOptions->outputsBuffered, 4u);
  // The groups and the loaded buffers are left as they were.
  EXPECT_EQ(port.fireable->GroupsLeft(), 1u);
  EXPECT_EQ(port.LoadedEnd() - port.LoadedBegin(), 3);
}

// The end-of-run walk over the waiting outputs prints nothing and changes
// nothing.
TEST_F(Output, TheWaitingOutputDumpIsSilent) {
  RefusedFork r;
  Machine& m = r.m;
  OspreyProcessingElement::PEOutputPort& port = r.Port();
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  m.pe[0]->DumpWaitingOutputs();
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(port.fireable->GroupsLeft(), 1u);
  EXPECT_EQ(port.LoadedEnd() - port.LoadedBegin(), 3);
  EXPECT_EQ(m.pe[0]->outputQueue.size(), 0u);
}

}  // namespace
