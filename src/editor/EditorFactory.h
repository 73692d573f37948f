#pragma once

// Lets the engine's createEditor() make the real editor without the engine
// library depending on the user interface.
namespace EditorFactory
{
    void install();
}
