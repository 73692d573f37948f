// The audio callback must never reach the heap: every allocation made by the
// thread that calls processBlock is counted while it runs, through the C++
// operators and the C allocator both (JUCE's buffers use malloc). Other
// threads, such as the preview's read-ahead, are not counted.

#include "ProcessorTestAccess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

namespace
{
    thread_local bool counting = false;
    std::atomic<long> allocations { 0 };

    // A debugger's breakpoint here shows who allocated.
    [[gnu::noinline]] void countedAllocation()
    {
        allocations.fetch_add (1, std::memory_order_relaxed);
        asm volatile ("");
    }

    void note()
    {
        if (counting)
            countedAllocation();
    }
}

#if defined(__SANITIZE_ADDRESS__)
 #define VORLA_ASAN 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer)
  #define VORLA_ASAN 1
 #endif
#endif

#if VORLA_ASAN
// The sanitizer owns the allocator; it calls this hook for every allocation,
// operator new included.
extern "C" void __sanitizer_malloc_hook (const volatile void*, size_t) { note(); }
#else
extern "C"
{
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);

    void* malloc (size_t size) { note(); return __libc_malloc (size); }
    void* calloc (size_t count, size_t size) { note(); return __libc_calloc (count, size); }
    void* realloc (void* p, size_t size) { note(); return __libc_realloc (p, size); }
    void* aligned_alloc (size_t alignment, size_t size) { note(); return __libc_memalign (alignment, size); }
    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        note();
        *result = __libc_memalign (alignment, size);
        return *result != nullptr ? 0 : ENOMEM;
    }
}

namespace
{
    void* allocate (size_t size, size_t alignment = 0)
    {
        note();
        if (size == 0)
            size = 1;
        if (void* p = alignment > alignof (std::max_align_t) ? __libc_memalign (alignment, size) : __libc_malloc (size))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (size_t size) { return allocate (size); }
void* operator new[] (size_t size) { return allocate (size); }
void* operator new (size_t size, std::align_val_t a) { return allocate (size, (size_t) a); }
void* operator new[] (size_t size, std::align_val_t a) { return allocate (size, (size_t) a); }
void* operator new (size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept { try { return allocate (size); } catch (...) { return nullptr; } }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, size_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, size_t, std::align_val_t) noexcept { std::free (p); }
#endif

namespace
{
    // Counts what the calling thread allocates inside `work`.
    template <typename Work>
    long allocationsDuring (Work&& work)
    {
        const long before = allocations.load();
        // The barriers keep the compiler from moving the switch across
        // allocator calls, which it takes to leave user memory alone.
        counting = true;
        asm volatile ("" ::: "memory");
        work();
        asm volatile ("" ::: "memory");
        counting = false;
        return allocations.load() - before;
    }
}

TEST (AudioThreadAllocation, TheCounterSeesAllocationsOfThisThreadOnly)
{
    // Kept where the optimiser cannot drop the allocations as unused.
    static void* volatile kept = nullptr;
    EXPECT_GE (allocationsDuring ([] { kept = new int (1); }), 1);
    delete static_cast<int*> (kept);
    EXPECT_GE (allocationsDuring ([] { kept = std::malloc (64); }), 1);
    std::free (kept);
    EXPECT_GE (allocationsDuring ([] { kept = new juce::AudioBuffer<float> (2, 512); }), 2);
    delete static_cast<juce::AudioBuffer<float>*> (kept);
    EXPECT_EQ (allocationsDuring ([] { float x[64] {}; juce::FloatVectorOperations::clear (x, 64); }), 0);

    // Another thread allocating while this one counts adds nothing.
    std::atomic<int> phase { 0 };
    std::thread other ([&] {
        while (phase.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 100; ++i)
            delete new int (i);
        phase = 2;
    });
    const long made = allocationsDuring ([&] {
        phase = 1;
        while (phase.load() != 2)
            std::this_thread::yield();
    });
    other.join();
    EXPECT_EQ (made, 0);
}

TEST (AudioThreadAllocation, ThousandBlocksOfPracticePlaybackAtEverySpeedAllocateNothing)
{
    const auto folder = juce::File::createTempFile ("vorla-alloc");
    folder.createDirectory();
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;

    {
        ChordProcessor p;
        p.prepareToPlay (rate, blockSize);
        const auto file = TestAudio::writeExact (folder.getChildFile ("song.wav"), 44100.0, 44100 * 6, 2,
                                                 [] (int ch, juce::int64 frame) { return 0.5f * TestAudio::noise (ch, frame); });
        ASSERT_TRUE (p.loadAudio (file));
        auto doc = p.document();
        ChordSpan chord;
        chord.start = 0.0;
        chord.end = doc.duration;
        chord.label = "Cadd9/G";
        doc.chords = { chord };
        p.replace (doc, false);

        p.setParameterValue ("transpose", 3.0f);
        p.setParameterValue ("previewPitch", 1.0f);
        p.setPractice (1.0, 3.0, true);
        // Slowed, clicking, counted in, and speeding up each pass.
        p.setParameterValue ("metronome", 1.0f);
        p.setParameterValue ("countIn", 1.0f);
        p.setParameterValue ("trainerFrom", 50.0f);
        p.setParameterValue ("trainerStep", 25.0f);
        p.setParameterValue ("trainerTo", 150.0f);
        p.setTrainer (true);
        p.service();
        p.preview (true);
        const double speeds[] = { 0.25, 1.5, 1.0, 0.75, 0.5 };

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        long total = 0;
        int firstAllocatingBlock = -1;
        float loudest = 0.0f;
        for (int block = 0; block < 1000; ++block)
        {
            // Message-thread requests between blocks, outside the count: a new
            // audition, a new shift and a seek now and then.
            if (block % 200 == 0)
                p.audition (0);
            if (block % 200 == 100)
                ChordProcessorTestAccess::auditionNotes (p, { 36, 43, 48, 52, 55, 60, 64, 67 });
            if (block % 250 == 125)
                p.setParameterValue ("transpose", block % 500 == 125 ? -4.0f : 3.0f);
            if (block % 250 == 60)
                p.setSpeed (speeds[(block / 250) % 5]);
            if (block == 700)
                p.seek (2.5);

            buffer.clear();
            const long made = allocationsDuring ([&] { p.processBlock (buffer, midi); });
            if (made > 0 && firstAllocatingBlock < 0)
                firstAllocatingBlock = block;
            total += made;
            // The last quarter of each hundred blocks, the audition is over:
            // what sounds there is the shifted preview.
            if (block % 100 >= 80)
                loudest = std::max (loudest, buffer.getMagnitude (0, blockSize));

            // Give the read-ahead thread time to keep up, roughly.
            if (block % 2 == 0)
                juce::Thread::sleep (1);
        }
        EXPECT_EQ (total, 0) << "first allocating block: " << firstAllocatingBlock;
        EXPECT_GT (loudest, 0.05f) << "the shifted preview sounded";
        EXPECT_GE (p.position.load(), 1.0);
        EXPECT_LT (p.position.load(), 3.0);
        EXPECT_GT (p.speed(), 0.5) << "the trainer raised the speed";

        // Out of the loop to the end of the song: the shifter's tail is
        // pushed out and played.
        p.setPractice (0.0, 0.0, false);
        p.seek (5.5);
        bool tail = false;
        for (int block = 0; block < 300 && ! (tail && ! ChordProcessorTestAccess::pitchTail (p)); ++block)
        {
            buffer.clear();
            total += allocationsDuring ([&] { p.processBlock (buffer, midi); });
            tail = tail || ChordProcessorTestAccess::pitchTail (p);
            juce::Thread::sleep (1);
        }
        EXPECT_TRUE (tail) << "the song's end was reached with the shift on";
        EXPECT_FALSE (ChordProcessorTestAccess::pitchTail (p));
        EXPECT_EQ (total, 0);
        p.preview (true);

        // Stopping from another thread while this one keeps calling back.
        std::atomic<bool> stopped { false };
        std::thread stopper ([&] { p.preview (false); stopped = true; });
        while (! stopped)
        {
            total += allocationsDuring ([&] { p.processBlock (buffer, midi); });
            std::this_thread::yield();
        }
        stopper.join();
        EXPECT_EQ (total, 0);
        p.releaseResources();
    }
    folder.deleteRecursively();
}

namespace
{
    // A host transport that rolls on by itself, block by block.
    struct RollingHead : juce::AudioPlayHead
    {
        double quarters = 16.0, bpm = 120.0;
        bool playing = true;
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (playing);
            info.setPpqPosition (quarters);
            info.setBpm (bpm);
            return info;
        }
    };
}

TEST (AudioThreadAllocation, CapturingAndFollowingTheHostAllocateNothing)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_LV2);
    ChordProcessor p;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    RollingHead head;
    p.setPlayHead (&head);
    p.prepareToPlay (rate, blockSize);
    // Faster than real time, as a host bouncing offline: the capture waits
    // for its disk thread instead of ending.
    p.setNonRealtime (true);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    auto block = [&] (int index)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < blockSize; ++k)
                buffer.setSample (ch, k, 0.25f * (float) std::sin ((index * blockSize + k) * 0.01 + ch));
        const long made = allocationsDuring ([&] { p.processBlock (buffer, midi); });
        if (head.playing)
            head.quarters += blockSize / rate * head.bpm / 60.0;
        return made;
    };

    ASSERT_TRUE (p.startCapture());
    long total = 0;
    // Rolling, a tempo change, a pause, rolling on, then a jump that ends it.
    for (int b = 0; b < 1500; ++b)
    {
        if (b == 400)
            head.bpm = 96.0;
        head.playing = b < 700 || b >= 800;
        if (b == 1200)
            head.quarters = 16.0;
        total += block (b);
        if (b % 100 == 0)
            p.service();
    }
    EXPECT_EQ (total, 0);
    p.service();
    EXPECT_FALSE (p.capturing());

    // Following a captured document's place on the host's bars.
    auto doc = p.document();
    doc.captured = true;
    doc.duration = 60.0;
    doc.hostOrigin = 16.0;
    doc.tempo = { TempoPoint { 0.0, 16.0, 120.0, 0 }, TempoPoint { 8.0, 32.0, 90.0, 0 } };
    p.replace (doc, false);
    p.service();
    head.quarters = 16.0;
    head.bpm = 120.0;
    for (int b = 0; b < 1000; ++b)
        total += block (b);
    EXPECT_TRUE (p.followingHost.load());
    EXPECT_EQ (total, 0);
    p.cancelAnalysis();
    p.releaseResources();
}
