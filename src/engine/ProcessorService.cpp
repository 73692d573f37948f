#include "engine/ChordProcessor.h"

void ChordProcessor::service()
{
    // Job collection, playback publication and autosave join this step as the
    // engine gains them; today there is nothing to collect.
}
