#include "engine/ChordProcessor.h"

// The practice speed and the speed trainer, from the message thread. The
// audio thread reads `playSpeed` at every block and, while the trainer is
// on, raises it at the end of each pass of the practice loop.

void ChordProcessor::setSpeed (double fraction)
{
    const double speed = LibraryTrack::practiceSpeed (fraction);
    if (speed == playSpeed.load())
        return;
    playSpeed = speed;
    storeCurrent();
    ++revision;
}

double ChordProcessor::speed() const
{
    return playSpeed.load();
}

void ChordProcessor::setTrainer (bool on)
{
    if (on)
        setSpeed (parameterValue ("trainerFrom") / 100.0);
    trainer = on;
}

bool ChordProcessor::trainerOn() const
{
    return trainer.load();
}
