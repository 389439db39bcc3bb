#pragma once
// Drives the simulated reader through its entry table, as the program does.
#include "simulator/SimulatorControl.h"

#include <gtest/gtest.h>

#include <string>

class CSimulatorTest : public ::testing::Test {
protected:
    CSimulatorTest() { sim::FillEntryTable(reader); }

    // Loads the scenario (with no latency unless it says otherwise) and connects as the
    // port settings page does.
    void Start(const std::string& scenario)
    {
        std::string error;
        ASSERT_TRUE(sim::LoadScenario("latency-scale = 0\n" + scenario, &error)) << error;
        ASSERT_EQ(reader.OpenComPort(3, 19200), 0);
        ASSERT_EQ(reader.SysSetCom(0), 0);
    }

    std::string LastTrace() const
    {
        const auto lines = sim::TraceLines();
        return lines.empty() ? std::string() : lines.back();
    }

    ReaderEntryTable reader;
};
