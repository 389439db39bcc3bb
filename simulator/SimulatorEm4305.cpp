// The EM4205/4305 entry points of the simulated reader, and the EM4x05 emulation writes.
#include "simulator/AirTime.h"
#include "simulator/Em4305Tag.h"
#include "simulator/Simulator.h"

namespace sim {

// The tag answers at its own data rate and coding; the reader decodes the answer only
// when its encoder setting matches (5: Manchester RF/64, 10: bi-phase RF/32).
int CSimulator::Decoded(const CEm4305Tag& tag, int status) const
{
    const bool decoded = m_encoderRate == 5 ? tag.AnswerCoding() == Coding::Manchester && tag.AnswerRate() == 64
                                            : tag.AnswerCoding() == Coding::Biphase && tag.AnswerRate() == 32;
    return decoded ? status : kStatusNoTag;
}

int CSimulator::FormatEm4305(CEm4305Tag& tag, const Bits& frame, std::uint32_t format)
{
    const std::vector<Word> words = BitsToWords(frame, BitOrder::LsbFirst);
    std::vector<std::function<int()>> steps;
    for (std::size_t i = 0; i < words.size(); ++i)
        steps.push_back([&tag, &words, i] { return tag.Write(em4305::kFirstDataWord + static_cast<int>(i), words[i]); });
    steps.push_back([&tag, format] {
        return tag.Write(em4305::kConfigWord, LittleEndianWord((tag.StoredConfig() & ~em4305::kFormatMask) | format));
    });
    return RunWrites(steps, kEm4305WordWriteMicros, tag);
}

int CSimulator::WriteEM4001(int reader, unsigned char* id)
{
    return WriteEmulation(reader, Em4100FrameArg(reader, id), &CSimulator::FormatEm4305, em4305::kEm4100Format);
}

int CSimulator::WriteAnimalID(int reader, unsigned char* record)
{
    return WriteEmulation(reader, FdxbFrameArg(reader, record), &CSimulator::FormatEm4305, em4305::kFdxbFormat);
}

int CSimulator::EM4305Read(int reader, int word, unsigned char* result)
{
    Arg("reader", reader);
    Arg("word", word);
    return OnChip<CEm4305Tag>(reader, result != nullptr && word >= 0 && word < em4305::kWords, {{"result", result}},
                              [&](CEm4305Tag& tag) {
                                  m_airMicros += kTagCommandMicros;
                                  Word data;
                                  const int status = Decoded(tag, tag.Read(word, data));
                                  return status == kStatusOk ? Answer(result, data) : status;
                              });
}

int CSimulator::EM4305Write(int reader, int word, unsigned char* data)
{
    Arg("reader", reader);
    Arg("word", word);
    In("data", data, 4);
    return OnChip<CEm4305Tag>(reader, data != nullptr && word >= 0 && word < em4305::kWords, {}, [&](CEm4305Tag& tag) {
        return Decoded(tag, RunWrites({[&] { return tag.Write(word, WordAt(data)); }}, kEm4305WordWriteMicros, tag));
    });
}

int CSimulator::EM4305Login(int reader, unsigned char* password)
{
    Arg("reader", reader);
    In("password", password, 4);
    return OnChip<CEm4305Tag>(reader, password != nullptr, {}, [&](CEm4305Tag& tag) {
        m_airMicros += kTagCommandMicros;
        return Decoded(tag, tag.Login(WordAt(password)));
    });
}

int CSimulator::EM4305Protect(int reader, unsigned char* data)
{
    Arg("reader", reader);
    In("data", data, 4);
    return OnChip<CEm4305Tag>(reader, data != nullptr, {}, [&](CEm4305Tag& tag) {
        return Decoded(tag, RunWrites({[&] { return tag.Protect(WordAt(data)); }}, kEm4305WordWriteMicros, tag));
    });
}

int CSimulator::EM4305Disable(int reader)
{
    Arg("reader", reader);
    return OnChip<CEm4305Tag>(reader, true, {}, [&](CEm4305Tag& tag) {
        m_airMicros += kTagCommandMicros;
        return tag.Disable();
    });
}

} // namespace sim
