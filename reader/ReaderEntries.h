#pragma once
// The reader library's 33 entry points, in the order in which they are resolved.
// Every entry uses the Windows standard calling convention (the callee pops the
// arguments), takes 32-bit integers and pointers to caller-owned buffers, and
// returns a 32-bit status: 0 for success. GetCOMDLLVersion returns the version
// number instead, 0 meaning failure.
//
// X(name, parameter list, argument list)
#define READER_ENTRY_POINTS(X)                                                                   \
    X(OpenComPort, (int port, int baud), (port, baud))                                           \
    X(CloseComPort, (), ())                                                                      \
    X(SysSetCom, (int reader), (reader))                                                         \
    X(SysGetModel, (int reader, unsigned char* model, unsigned char* length), (reader, model, length)) \
    X(SysBeep, (int reader), (reader))                                                           \
    X(SysAntennaSta, (int reader, int on), (reader, on))                                         \
    X(SysSetEncoderRate, (int reader, int rate), (reader, rate))                                 \
    X(WriteEM4001, (int reader, unsigned char* id), (reader, id))                                \
    X(ReadEM4001, (int reader, unsigned char* result), (reader, result))                         \
    X(ReadAnimalID, (int reader, unsigned char* result), (reader, result))                       \
    X(WriteAnimalID, (int reader, unsigned char* record), (reader, record))                      \
    X(EM4305Read, (int reader, int word, unsigned char* result), (reader, word, result))         \
    X(EM4305Write, (int reader, int word, unsigned char* data), (reader, word, data))            \
    X(EM4305Login, (int reader, unsigned char* password), (reader, password))                    \
    X(EM4305Protect, (int reader, unsigned char* data), (reader, data))                          \
    X(EM4305Disable, (int reader), (reader))                                                     \
    X(GetCOMDLLVersion, (), ())                                                                  \
    X(T55x7_Read, (int reader, unsigned char* length, unsigned char* data), (reader, length, data)) \
    X(Standard_Write, (int reader, int opcode, int lock, unsigned char* data, int block),        \
      (reader, opcode, lock, data, block))                                                       \
    X(Protected_Write,                                                                           \
      (int reader, int opcode, unsigned char* password, int lock, unsigned char* data, int block), \
      (reader, opcode, password, lock, data, block))                                             \
    X(Reset_Command, (int reader), (reader))                                                     \
    X(Wake_Up, (int reader, unsigned char* password), (reader, password))                        \
    X(Direct_Access, (int reader, int opcode, int block), (reader, opcode, block))               \
    X(Direct_Access_PWD, (int reader, int opcode, unsigned char* password, int block),           \
      (reader, opcode, password, block))                                                         \
    X(Page_Regular_Read, (int reader, int opcode), (reader, opcode))                             \
    X(ATA5567_WriteAnimalID, (int reader, unsigned char* record), (reader, record))              \
    X(ATA5567_WriteEM4001, (int reader, unsigned char* id), (reader, id))                        \
    X(HITAG_Request, (int reader, unsigned char* result), (reader, result))                      \
    X(HITAG_Select, (int reader, unsigned char* result), (reader, result))                       \
    X(HITAG_ReadPage, (int reader, int page, unsigned char* result), (reader, page, result))     \
    X(HITAG_WritePage, (int reader, int page, unsigned char* data), (reader, page, data))        \
    X(HITAG_EM4001, (int reader, unsigned char* id), (reader, id))                               \
    X(HITAG_AnimalTag, (int reader, unsigned char* record), (reader, record))

#if defined(_WIN32) && !defined(_WIN64)
#define READER_CALL __stdcall
#else
#define READER_CALL
#endif

constexpr int kReaderEntryCount = 33;

// One pointer per entry point, named after it; all null until a library load fills them.
struct ReaderEntryTable {
#define READER_ENTRY_MEMBER(name, params, args) int(READER_CALL* name) params = nullptr;
    READER_ENTRY_POINTS(READER_ENTRY_MEMBER)
#undef READER_ENTRY_MEMBER
};

// The entry names in resolution order, for the loader and for the export checks.
extern const char* const kReaderEntryNames[kReaderEntryCount];
