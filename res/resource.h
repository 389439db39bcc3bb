// Identifiers of the program's resources: dialog templates, controls, menu commands,
// toolbar, strings. Used by KorvelEM4305.rc and by the code; kept plain #defines so
// that the resource compiler reads this file too.
#pragma once

// Framework's standard identifiers.
#include "framework/FrameworkIds.h"

// Main frame: menu, accelerators, icon and document template string.
#define IDR_MAINFRAME               128
#define IDR_TOOLBAR                 135

// Dialog templates.
#define IDD_ABOUTBOX                100
#define IDD_EM4305                  130
#define IDD_T55X7                   131
#define IDD_PORTSET                 132
#define IDD_EM4001                  143
#define IDD_FORMAT_EM               144
#define IDD_FORMAT_ANIMAL           145
#define IDD_HITAGS                  148
#define IDD_ANIMALID                149

// Menu commands.
#define ID_CARD_EM4305              32773
#define ID_SET_PORT                 32774
#define ID_SET_DISCONNECT           32776
#define ID_CARD_T55X7               32777
#define ID_HELP_TOPIC               32788
#define ID_TOOLS_FORMAT_EM          32789
#define ID_TOOLS_FORMAT_ANIMAL      32790
#define ID_CARD_EM4001              32791
#define ID_CARD_ANIMALID            32792
#define ID_CARD_HITAGS              32793

// Toolbar 135: buttons whose places carry the status fields, and the ninth, plain button.
#define ID_TB_PORT_LABEL            32778
#define ID_TB_PORT_VALUE            32779
#define ID_TB_BAUD_LABEL            32780
#define ID_TB_BAUD_VALUE            32781
#define ID_TB_ACTION_LABEL          32782
#define ID_TB_ACTION_VALUE          32783
#define ID_TB_TIPS_LABEL            32784
#define ID_TB_TIPS_VALUE            32785
#define ID_TB_BUTTON                32786

// Port settings page (132).
#define IDC_PORT_DLLVER             1016
#define IDC_PORT_BEEP               1034
#define IDC_PORT_GET                1035
#define IDC_PORT_ENCODER_LIST       1044
#define IDC_PORT_COMBO_PORT         1051
#define IDC_PORT_COMBO_BAUD         1052
#define IDC_PORT_CONNECT            1053
#define IDC_PORT_ANTENNA_ON         1081
#define IDC_PORT_ANTENNA_OFF        1082
#define IDC_PORT_CHECK_EM4469       1103
#define IDC_PORT_CHECK_T5557        1104
#define IDC_PORT_CHECK_ATA5577      1105
#define IDC_PORT_CHECK_ATA5567      1106
#define IDC_PORT_CHECK_EM4205       1107
#define IDC_PORT_CHECK_EM4305       1108
#define IDC_PORT_CHECK_ISO11784     1109
#define IDC_PORT_CHECK_EM4001       1110
#define IDC_PORT_MODEL              1133
#define IDC_PORT_CHECK_HITAGS256    1137
#define IDC_PORT_CHECK_HITAGS2048   1138
#define IDC_PORT_CHECK_HITAGS32     1140

// EM4001 page (143).
#define IDC_EM4001_CUSTOMER         1016
#define IDC_EM4001_DATA             1017
#define IDC_EM4001_READ             1061

// Both batch writer pages (144, 145): the controls they share, under the same numbers.
#define IDC_BATCH_PASSWORD          1041
#define IDC_BATCH_MSGLIST           1060
#define IDC_BATCH_CHECK_PASSWORD    1104
#define IDC_BATCH_CHECK_CHANGEPW    1107
#define IDC_BATCH_CHECK_INCREASE    1109
#define IDC_BATCH_CHECK_FROMFILE    1110
#define IDC_BATCH_READ              1111
#define IDC_BATCH_CHIPTYPE          1129
#define IDC_BATCH_CHECK_CONTINUOUS  1136
#define IDC_BATCH_NEWPASSWORD       1145
#define IDC_BATCH_WRITE             1146
// The series' status line, made by the page above its progress bar.
#define IDC_BATCH_STATUS            1190
// Locking and password-protecting each tag once it has verified.
#define IDC_BATCH_CHECK_LOCK        1191
#define IDC_BATCH_CHECK_PROTECT     1192

// EM4001-ID batch writer page (144).
#define IDC_FMTEM_DECID             1016
#define IDC_FMTEM_HEXID             1112
#define IDC_FMTEM_HEX_LABEL         1113
#define IDC_FMTEM_PROGRESS          1117
#define IDC_FMTEM_DEC3              1149
#define IDC_FMTEM_DEC4              1150

// T55x7 page (131). Block n's data field is IDC_T55X7_BLOCK0 + n.
#define IDC_T55X7_BLOCK0            1015
#define IDC_T55X7_BLOCK1            1016
#define IDC_T55X7_BLOCK2            1017
#define IDC_T55X7_BLOCK3            1018
#define IDC_T55X7_BLOCK4            1019
#define IDC_T55X7_BLOCK5            1020
#define IDC_T55X7_BLOCK6            1021
#define IDC_T55X7_BLOCK7            1022
#define IDC_T55X7_STANDARD_WRITE    1033
#define IDC_T55X7_PROTECTED_WRITE   1034
#define IDC_T55X7_WAKE_UP           1035
#define IDC_T55X7_DIRECT_ACCESS_PWD 1036
#define IDC_T55X7_DIRECT_ACCESS     1037
#define IDC_T55X7_RESET             1038
#define IDC_T55X7_READ              1039
#define IDC_T55X7_PASSWORD          1041
#define IDC_T55X7_WRITE_BLOCK0      1042
#define IDC_T55X7_OPCODE            1044
#define IDC_T55X7_LOCK              1045
#define IDC_T55X7_BLOCK             1046
#define IDC_T55X7_PAGE_REGULAR_READ 1057
#define IDC_T55X7_RESULT            1085

// EM4305 page (130). Word n has its check box at IDC_EM4305_CHECK_WORD0 + n and its
// field at IDC_EM4305_WORD0 + n.
#define IDC_EM4305_CHECK_WORD0      1000
#define IDC_EM4305_CHECK_WORD1      1001
#define IDC_EM4305_CHECK_WORD2      1002
#define IDC_EM4305_CHECK_WORD3      1003
#define IDC_EM4305_CHECK_WORD4      1004
#define IDC_EM4305_CHECK_WORD5      1005
#define IDC_EM4305_CHECK_WORD6      1006
#define IDC_EM4305_CHECK_WORD7      1007
#define IDC_EM4305_CHECK_WORD8      1008
#define IDC_EM4305_CHECK_WORD9      1009
#define IDC_EM4305_CHECK_WORD10     1010
#define IDC_EM4305_CHECK_WORD11     1011
#define IDC_EM4305_CHECK_WORD12     1012
#define IDC_EM4305_CHECK_WORD13     1013
#define IDC_EM4305_CHECK_WORD14     1014
#define IDC_EM4305_CHECK_WORD15     1015
#define IDC_EM4305_WORD0            1060
#define IDC_EM4305_WORD1            1061
#define IDC_EM4305_WORD2            1062
#define IDC_EM4305_WORD3            1063
#define IDC_EM4305_WORD4            1064
#define IDC_EM4305_WORD5            1065
#define IDC_EM4305_WORD6            1066
#define IDC_EM4305_WORD7            1067
#define IDC_EM4305_WORD8            1068
#define IDC_EM4305_WORD9            1069
#define IDC_EM4305_WORD10           1070
#define IDC_EM4305_WORD11           1071
#define IDC_EM4305_WORD12           1072
#define IDC_EM4305_WORD13           1073
#define IDC_EM4305_WORD14           1074
#define IDC_EM4305_WORD15           1075
#define IDC_EM4305_ALLSELECT        1017
#define IDC_EM4305_NOPASSWORD       1038
#define IDC_EM4305_NEEDPASSWORD     1039
#define IDC_EM4305_NEWPASSWORD_BUTTON 1040
#define IDC_EM4305_LOGIN_PASSWORD   1041
#define IDC_EM4305_NEW_PASSWORD     1043
#define IDC_EM4305_ALLCANCEL        1047
#define IDC_EM4305_READ             1048
#define IDC_EM4305_WRITE            1054
#define IDC_EM4305_CLEAR            1056
#define IDC_EM4305_BIPHASE          1076
#define IDC_EM4305_MANCHESTER       1077

// ISO 11784/85 page (149).
#define IDC_ANIMALID_NATIONAL       1079
#define IDC_ANIMALID_COUNTRY        1080
#define IDC_ANIMALID_TRAILER        1082
#define IDC_ANIMALID_READ           1063
#define IDC_ANIMALID_START          1033
#define IDC_ANIMALID_STOP           1106
#define IDC_ANIMALID_NATIONAL_LABEL 1123
#define IDC_ANIMALID_COUNTRY_LABEL  1124
#define IDC_ANIMALID_TRAILER_LABEL  1125

// Animal-ID batch writer page (145).
#define IDC_FMTAN_DECCOUNTRY        1017
#define IDC_FMTAN_DECUSER           1018
#define IDC_FMTAN_HEXNATIONAL       1079
#define IDC_FMTAN_HEXCOUNTRY        1080
#define IDC_FMTAN_HEXUSER           1082
#define IDC_FMTAN_PROGRESS          1105
#define IDC_FMTAN_NATIONAL_LABEL    1123
#define IDC_FMTAN_COUNTRY_LABEL     1124
#define IDC_FMTAN_USER_LABEL        1125
#define IDC_FMTAN_DECNATIONAL       1144

// HITAG-S page (148); page p's field is IDC_HITAGS_PAGE0 + p, for p from 0 to 63.
#define IDC_HITAGS_CLEAR            1033
#define IDC_HITAGS_REQUEST          1061
#define IDC_HITAGS_SELECT           1062
#define IDC_HITAGS_WRITE            1063
#define IDC_HITAGS_READ             1064
#define IDC_HITAGS_S32              1092
#define IDC_HITAGS_S256             1093
#define IDC_HITAGS_S2048            1094
#define IDC_HITAGS_READALL          1104
#define IDC_HITAGS_ADDRESS          1139
#define IDC_HITAGS_PAGE0            1142
#define IDC_HITAGS_PAGE63           1205
