/*
 * Defines the program-wide variables and the in-memory show model declared in the header, gives
 * each its start value, and provides ResetPublicVariables to put them back to those values and
 * TimePointCaption to format a time point's second.
 */
#include "model/PublicVariable.h"

uint8_t OwnSubnetID = 0;
uint8_t OwnDeviceID = 0;
uint16_t UDPPort = 0;
uint8_t BusGeneration = 0;
bool DialogSaved = false;
bool ShowDataChanged = false;
bool AppClosing = false;
std::vector<TShow> Shows;
int32_t PlayingShowID = 0;
std::vector<TDefineNote> UniversalSwitchStatusList;
std::vector<TDefineNote> CommandTypeList;
std::vector<TDefineNote> SecurityModeList;
std::vector<TDefineNote> CurtainStatusList;
std::vector<TSecurityAlarmType> SecurityAlarmTypeList;
std::vector<TControlObject> CommandClipboard;
TIniFile* ShowIniFile = nullptr;
TIniFile* SystemIniFile = nullptr;
TIniFile* LanguageIniFile = nullptr;

// The INI file pointers are not touched here; they keep whatever they point to.
void ResetPublicVariables() {
    OwnSubnetID = 0;
    OwnDeviceID = 0;
    UDPPort = 0;
    BusGeneration = 0;
    DialogSaved = false;
    ShowDataChanged = false;
    AppClosing = false;
    Shows.clear();
    PlayingShowID = 0;
    UniversalSwitchStatusList.clear();
    CommandTypeList.clear();
    SecurityModeList.clear();
    CurtainStatusList.clear();
    SecurityAlarmTypeList.clear();
    CommandClipboard.clear();
}

// Integer division splits the seconds; 3725 gives 1 hour, 2 minutes and 5 seconds, shown as
// "1:2:5".
QString TimePointCaption(qint64 s) {
    return QString::number(s / 3600) + ":" + QString::number((s % 3600) / 60) + ":" +
           QString::number(s % 60);
}
