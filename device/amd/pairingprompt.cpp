/*
 * Keeps, for each phone UDID, the pairing state last reported, and turns the one that most needs
 * the user into a single translated line. setState keeps the map to phones that still need
 * something, pressing picks the heaviest state among them, and text gives the words for it. With
 * one phone waiting for Trust and another locked, the text asks to unlock the iPhone.
 */
#include "device/amd/pairingprompt.h"

#include <QCoreApplication>

namespace amd {

namespace {

// Ranks how much a state needs the user, from Unresponsive down to WaitingForTrust; None ranks
// lowest, so it never wins.
int weight(PairingState state)
{
    switch (state) {
    case PairingState::Unresponsive: return 4;
    case PairingState::Denied: return 3;
    case PairingState::Locked: return 2;
    case PairingState::WaitingForTrust: return 1;
    case PairingState::None: break;
    }
    return 0;
}

} // namespace

void PairingPrompt::setState(const QString &udid, PairingState state)
{
    // None drops the phone, so a phone that arrived or left no longer counts toward the prompt.
    if (state == PairingState::None)
        m_states.remove(udid);
    else
        m_states.insert(udid, state);
}

PairingState PairingPrompt::pressing() const
{
    PairingState most = PairingState::None;
    // The comparison is strict, so on equal weights the first state in the map's UDID order stays;
    // an empty map gives None.
    for (const PairingState state : m_states)
        if (weight(state) > weight(most))
            most = state;
    return most;
}

QString PairingPrompt::text() const
{
    return textFor(pressing());
}

QString PairingPrompt::textFor(PairingState state)
{
    switch (state) {
    case PairingState::WaitingForTrust:
        return QCoreApplication::translate("PairingPrompt",
                                           "Tap Trust on the iPhone, where it asks \"Trust This Computer?\".");
    case PairingState::Locked:
        return QCoreApplication::translate("PairingPrompt", "Unlock the iPhone to let this computer read it.");
    case PairingState::Denied:
        return QCoreApplication::translate(
            "PairingPrompt", "The iPhone does not trust this computer: unplug it, plug it in again and tap Trust.");
    case PairingState::Unresponsive:
        return QCoreApplication::translate("PairingPrompt",
                                           "The iPhone stopped answering or sent replies that cannot be read: "
                                           "unplug it and plug it in again.");
    case PairingState::None: break;
    }
    // None, or an unlisted value, gives an empty text.
    return {};
}

} // namespace amd
