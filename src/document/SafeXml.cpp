/*
 * Turns XML text, a file or a binary block into a JUCE element tree. The three public entry points
 * only prepare bytes and a length; parseBytes then has libxml2 build a document, rejects it if it
 * has a DTD, and convert copies it node by node into XmlElements. The libxml2 document lives only
 * inside parseBytes, so the returned tree holds copies and no pointers into it. Failure at any
 * stage gives a null result.
 */
#include "document/SafeXml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <mutex>

namespace SafeXml
{
    namespace
    {
        // The magic number AudioProcessor::copyXmlToBinary starts with.
        constexpr juce::uint32 binaryXmlMagic = 0x21324356;

        juce::String fromXmlChars (const xmlChar* text)
        {
            return text != nullptr ? juce::String::fromUTF8 (reinterpret_cast<const char*> (text)) : juce::String();
        }

        juce::String qualifiedName (const xmlChar* name, const xmlNs* ns)
        {
            auto result = fromXmlChars (name);
            if (ns != nullptr && ns->prefix != nullptr)
                result = fromXmlChars (ns->prefix) + ":" + result;
            return result;
        }

        // libxml2 bounds the nesting depth (256 without XML_PARSE_HUGE), so
        // this recursion is bounded too.
        std::unique_ptr<juce::XmlElement> convert (xmlDocPtr doc, xmlNodePtr node)
        {
            auto element = std::make_unique<juce::XmlElement> (qualifiedName (node->name, node->ns));

            for (auto* attribute = node->properties; attribute != nullptr; attribute = attribute->next)
            {
                // An attribute's value is a list of nodes; this call joins them into one newly
                // allocated string, which must go back through xmlFree once the element has its
                // copy.
                auto* value = xmlNodeListGetString (doc, attribute->children, 1);
                element->setAttribute (qualifiedName (attribute->name, attribute->ns), fromXmlChars (value));
                xmlFree (value);
            }

            for (auto* child = node->children; child != nullptr; child = child->next)
            {
                // Node types other than elements, text and CDATA match neither branch, which is
                // how comments and processing instructions drop out.
                if (child->type == XML_ELEMENT_NODE)
                {
                    element->addChildElement (convert (doc, child).release());
                }
                else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE)
                {
                    const auto text = fromXmlChars (child->content);
                    // Trimming serves only the test: text that is kept goes in with its
                    // surrounding spaces.
                    if (text.trim().isNotEmpty())
                        element->addTextElement (text);
                }
            }

            return element;
        }

        std::unique_ptr<juce::XmlElement> parseBytes (const char* bytes, size_t size)
        {
            static std::once_flag initialised;
            std::call_once (initialised, [] { xmlInitParser(); });

            // xmlReadMemory takes its size as an int, so a larger size would be cut by the cast
            // below.
            if (size > (size_t) std::numeric_limits<int>::max())
                return nullptr;

            // No network, no messages on the terminal; the text is UTF-8
            // whatever its declaration says, because it arrives as a String.
            const auto options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
            std::unique_ptr<xmlDoc, decltype (&xmlFreeDoc)> doc (xmlReadMemory (bytes, (int) size, "input.xml", "UTF-8", options),
                                                                  xmlFreeDoc);
            // Any DOCTYPE gives the document an internal subset, even one that declares nothing,
            // so it is refused here.
            if (doc == nullptr || doc->intSubset != nullptr || doc->extSubset != nullptr)
                return nullptr;

            auto* root = xmlDocGetRootElement (doc.get());
            if (root == nullptr)
                return nullptr;

            return convert (doc.get(), root);
        }
    } // namespace

    std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
    {
        const auto utf8 = text.toRawUTF8();
        return parseBytes (utf8, std::strlen (utf8));
    }

    std::unique_ptr<juce::XmlElement> parse (const juce::File& file)
    {
        if (! file.existsAsFile())
            return nullptr;

        // loadFileAsString copes with the byte-order marks some editors add.
        return parse (file.loadFileAsString());
    }

    std::unique_ptr<juce::XmlElement> fromBinary (const void* data, int sizeInBytes)
    {
        // The header is two four-byte numbers, so a block of 8 bytes or fewer has no XML; the size
        // is tested before the magic number is read.
        if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != binaryXmlMagic)
            return nullptr;

        const auto stated = juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
        // The stated length is capped by what follows the header: in a block of 108 bytes, a
        // stated 200 becomes 100 and a stated 60 stays 60. In 64 bits a huge unsigned value cannot
        // turn negative.
        const auto length = std::min<juce::int64> ((juce::int64) stated, (juce::int64) sizeInBytes - 8);
        if (length <= 0)
            return nullptr;

        // The writer's text may end in a terminating zero; text stops there.
        const auto* bytes = static_cast<const char*> (data) + 8;
        const auto* end = static_cast<const char*> (std::memchr (bytes, 0, (size_t) length));
        return parseBytes (bytes, end != nullptr ? (size_t) (end - bytes) : (size_t) length);
    }
}
