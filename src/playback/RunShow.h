#pragma once
// Starting a show from the show list, and the run-show timer that fires the
// current show's time points while the player plays.
#include <QString>

class IPlayer;
class QTreeWidget;

// Why the next show starts, for the log ("universal switch 5 from 1/250",
// "schedule"); the list's selection is taken as a click by the user when
// none is set. Set just before selecting the show, cleared just after.
void SetNextStartCause(const QString& cause);

// Starts the show selected in the list: loads its time points when its media
// differ from what the player holds, and plays.
void StartSelectedShow(QTreeWidget* lsvShow, IPlayer* wmp, int& CurrentShowIndex);

// One tick: while the player plays, sends the commands of every time point of
// the current show whose second equals the truncated position.
void timerRunShowTimer(IPlayer* wmp, int CurrentShowIndex);
