/*
 * Resets the namespace's run state: no fancier selected, band fields zeroed, input cleared,
 * nothing cancelled.
 */
#include "ModPLOMAR.h"

namespace ModPLOMAR
{

void ResetRunState()
{
    SelectedFancierId = 0;
    LastFedBand = QStringLiteral("0000000000");
    LastBand = QStringLiteral("0000000000");
    CurrentBand = LastBand;
    LanguageParameter = TwoBytes{};
    Cancelled = false;
    SearchMode = 0;
    InputText.clear();
}

} // namespace ModPLOMAR
