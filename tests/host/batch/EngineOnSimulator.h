#pragma once
// The batch engine writing into the simulated reader's tags through the gate, as the
// batch writer pages do.
#include "tests/host/batch/DrivenEngine.h"
#include "reader/ReaderGate.h"
#include "simulator/SimulatorControl.h"

#include <gtest/gtest.h>

#include <string>

class CEngineOnSimulator : public ::testing::Test {
protected:
    explicit CEngineOnSimulator(const CIdentityKind& kind) : m_engine(m_gate, kind) { sim::FillEntryTable(m_table); }

    // Loads the scenario with instant calls and a short trace, and connects.
    void Start(const std::string& scenario)
    {
        std::string error;
        ASSERT_TRUE(sim::LoadScenario("latency-scale = 0\ntrace-memory = 64\n" + scenario, &error)) << error;
        ASSERT_EQ(m_gate.OpenComPort(3, 19200), 0);
        ASSERT_EQ(m_gate.SysSetCom(0), 0);
    }

    ReaderEntryTable m_table;
    CReaderGate m_gate{m_table};
    CDrivenEngine m_engine;
};
