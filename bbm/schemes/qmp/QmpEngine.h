// The QMP partition engine: an image laid out as partitions, each a window
// of device blocks [Start, End] that receives Length image blocks; the rest
// of the window is the partition's reserve for bad blocks.  Image block
// numbers are device block numbers: image block Start + i goes to the
// (i+1)-th good block at or above Start on each socket, so every bad block
// moves the rest of its own partition up by one.  The blocks that hold no
// partition data take no part in the job (the host's block flags), so an
// image holding data in one of them is refused; page data comes unchanged
// from the image.
//
// Every scheme of the family is one row of QmpStyle plus its registration
// and destructor trace; a scheme that differs by more (a numbering that is
// remapped, a data offset in front of block 0) sets the engine's hooks.
//
// Plugging a scheme in:
//   const QmpStyle kFooStyle = {...};                    // its row
//   class BBMgr_Foo : public BBMgr_QmpEngine {
//   public:
//       BBMgr_Foo(BBMGR_SCHEME_CTOR_PARAMS) : BBMgr_QmpEngine(kFooStyle, BBMGR_SCHEME_CTOR_ARGS) {}
//       static BadBlockMgr* Construct(BB_SCHEME_PARAMS* p) { return Build<BBMgr_Foo>(p); }
//       ~BBMgr_Foo() override { os::dbgprintf("BBMgr_Foo: dtor\n"); }
//   };
//   BB_SCHEME_REGISTER(BBMgr_Foo, "Foo style", 0x123, "..\\BBMgr_Foo")
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "BBMarkTable.h"
#include "BBMgr_Qualcomm.h"
#include "HostBuffer.h"

// The fourteen constructor arguments every scheme passes through.
#define BBMGR_SCHEME_CTOR_PARAMS                                                                           \
    UL dev_blocks, UL img_blocks, UL pages_per_block, UL blk_bad_max, UL page_size, UL spare_size,         \
        FlashProgAPI *flashapi_p, uint8_t data_width, UL die_avail_start, UL die_img_start, UL die_avail_end, \
        UL die_img_end, UL dev_avail_size, UL mark_offset
#define BBMGR_SCHEME_CTOR_ARGS                                                                           \
    dev_blocks, img_blocks, pages_per_block, blk_bad_max, page_size, spare_size, flashapi_p, data_width, \
        die_avail_start, die_img_start, die_avail_end, die_img_end, dev_avail_size, mark_offset

// Which blocks Initialize takes out of the job (host list 1).
enum QmpExclusion {
    // From the last partition down: the blocks after the last used
    // partition's data, then before each used partition the blocks back to
    // the previous partition's data (its reserve and any hole), finally the
    // blocks below the first partition.  Data blocks keep the host's flags.
    QMP_EXCLUDE_GAPS,
    // Ascending over the device: every block outside all partitions' data
    // (shifted by the data offset) is taken out.  Data blocks keep the
    // host's flags.
    QMP_EXCLUDE_OUTSIDE_DATA,
    // Every block out, then every used partition's data blocks in.
    QMP_EXCLUDE_ALL_THEN_DATA,
};

// When the host is asked to commit the flags.
enum QmpCommit {
    QMP_COMMIT_PER_PARTITION,  // after each partition's step (gaps only), used or not
    QMP_COMMIT_ONCE,           // once after all exclusions
    QMP_COMMIT_NONE,
};

// How long the bad-block mark table is.
enum QmpMarkLength {
    QMP_MARK_NONE,         // no table: the algorithm reads the device's own mark
    QMP_MARK_SPARE_BYTES,  // one entry per spare-area byte
    QMP_MARK_OMAP,         // 16, 64 or 224 entries for 512-, 2048- or 4096-byte main areas
    QMP_MARK_FIXED,        // QmpMarkRow::entries entries, end code at QmpMarkRow::end8/end16
};

// The bad-block mark table of a scheme, described by its coded positions.
struct QmpMarkRow {
    QmpMarkLength length;
    UL entries;            // QMP_MARK_FIXED: entries allocated
    UL end8, end16;        // QMP_MARK_FIXED: index of the end code by device width
    UL positions;          // number of fixed positions below
    UL pos8[4], pos16[4];  // fixed mark positions (device words) by width
    bool small_page_5;     // 512-byte main areas also mark word 5
    bool special;          // reads "Special BB Mark Valid", "Bad Block Marker Offset", "Bad Block Mark Masks"
    UL mark_above_words;   // HasSpecialBBmark only when the main area has more words than this (0: always)
    // HasSpecialBBmark only when the main area has at most this many words
    // (0: no such limit).
    UL mark_at_most_words = 0;
    // A setting naming one more mark position (absent: the default
    // position, word 5 on 8-bit devices with 512-byte main areas, else word
    // 0, which is always marked); with position_bytes16 it counts bytes, so
    // a 16-bit device marks the word it falls in.  Replaces the fixed
    // positions above when set.
    const char* position_setting = nullptr;
    bool position_bytes16 = false;
};

struct QmpStyle {
    const char* file;  // source file text of the scheme's raises
    // Partition settings: printf formats taking the partition number.
    const char* start_fmt;
    const char* end_fmt;
    const char* length_fmt;
    UL first_number;           // number of the first partition in the names
    UL max_partitions;         // partitions read (or the most the count may ask for)
    const char* count_setting; // null: max_partitions partitions; else the mandatory count setting
    const char* zero_count_msg;  // refusal of a count of 0 (null: 0 is allowed)
    UL page_unit;              // 0: blocks; nonzero: the settings are pages (start and end
                               // rounded down to blocks, length up)
    bool unused_between;       // unused partitions may lie between used ones (else the used
                               // partitions are numbered from the first without holes)
    // Placement.
    const char* short_msg;     // event-log line of a partition short of good blocks (index, socket)
    bool signed_reserve_check; // short when bad - reserve > 0 as a signed number
    bool identity_prefill;     // blocks outside every partition translate to themselves
    // Job flags.
    QmpExclusion exclusion;
    QmpCommit commit;
    // Mark table.
    QmpMarkRow mark;
    // A mandatory setting placing device block 0 in the image (a whole
    // number of blocks of page and spare words), read right after the
    // partition count; null: the image starts at device block 0.
    const char* offset_setting = nullptr;
    const char* offset_msg = nullptr;  // refusal of an offset that is not a whole number of blocks
    // The algorithm fills the devices' bad blocks with zeros.
    bool zero_fill = false;
    // A fourth setting per partition (printf format taking the partition
    // number), mandatory, read after the Length and not used; null: none.
    const char* attribute_fmt = nullptr;
    // Nonzero: the first partition's Length setting is read but its length
    // is its size less this many blocks.
    UL first_fixed_reserve = 0;
    // Every partition's settings are read and its End checked first; then,
    // per used partition, a Start beyond the device ("Partition Start
    // Address is invalid value.") and data running past it ("Partition
    // Length is invalid value.") are refused before the other checks.
    bool range_checks_after_reading = false;
};

class BBMgr_QmpEngine : public BBMgr_Qualcomm {
public:
    struct Partition {
        UL start = 0xFFFFFFFFu;  // 0xFFFFFFFF: not used
        UL end = 0;
        UL length = 0;
        UL size = 0;  // end - start + 1
        bool used() const { return start != 0xFFFFFFFFu; }
    };

    BBMgr_QmpEngine(const QmpStyle& style, BBMGR_SCHEME_CTOR_PARAMS);
    ~BBMgr_QmpEngine() override;

    using BBMgr_Skip::BlockNumTranslate;
    void Initialize() override;
    // The map of the last power-up; 0xFFFFFFFF where no partition maps the block.
    void BlockNumTranslate(UL block, UL* phys) override;
    // Every device block number is a job block; the host's flags decide.
    UL NumBlocksProgGet() override { return m_dev_blocks; }
    int BadBlocksReadNotify() override;
    // The first notice after Initialize, once every flag of the scheme is
    // set (StdNand's, right after Initialize; a composite's, once its own
    // flags are set): an image holding data in a block the engine took out
    // of the job, and which the scheme has not taken back, is refused.  The
    // image blocks in front of device block 0 (a data offset) are not the
    // device's and are not judged.  A read-back's notice fills only the
    // job's blocks and is not judged again.
    void NewImageDataNotify() override;
    int HasSpecialBBmark() override;
    int FillBadBlocksWithZeros() override { return m_style.zero_fill ? 1 : 0; }
    unsigned short* GetSpecialBBmark() override { return m_mark.get(); }

    // Builds the four maps from the listed bad blocks; true when the host
    // answered 0 to a shortage report.
    bool MapBlocks();
    bool IsPartitionUsed(UL index) const { return index < m_parts.size() && m_parts[index].used(); }

    const QmpStyle& Style() const { return m_style; }
    const std::vector<Partition>& Partitions() const { return m_parts; }
    UL BadCount(int dut, UL partition) const { return m_bad_count[dut][partition]; }
    UL MarkTableLength() const { return m_mark.length(); }

protected:
    // A numbering the bad blocks are counted and skipped in (identity unless
    // a scheme remaps); DeviceNumber converts a walked number back.
    virtual UL WalkNumber(UL device_block) const { return device_block; }
    virtual UL DeviceNumber(UL walk_number) const { return walk_number; }
    // A partition the scheme maps itself (bad[b]: b listed bad on DUT s):
    // true skips the engine's count, checks and walk for it.
    virtual bool MapOwn(int s, UL index, UL* map, const std::vector<uint8_t>& bad, bool* stop) {
        (void)s, (void)index, (void)map, (void)bad, (void)stop;
        return false;
    }
    // A scheme whose partition settings take another form (other names,
    // optional settings, a size in place of the end) reads and checks them
    // itself into `parts`: true when it did, and the engine's own reading
    // and checks are skipped.  The engine then excludes, maps and translates
    // with them as with its own.
    virtual bool ReadPartitionsOwn(std::vector<Partition>* parts) {
        (void)parts;
        return false;
    }
    // After a partition's reserve check, before its walk.
    virtual void PartitionChecked(int s, UL index, const std::vector<uint8_t>& bad, bool* stop) {
        (void)s, (void)index, (void)bad, (void)stop;
    }
    // A block range [first, last] (an even number of blocks) that a window
    // containing it whole maps in pairs: a device pair with a bad block is
    // passed as a whole.  None unless a scheme sets it.
    virtual bool PairedRange(UL* first, UL* last) const {
        (void)first;
        (void)last;
        return false;
    }

    void Fail(unsigned code, int line, const char* text) const;
    // The map of DUT s (null before Initialize), for schemes that place
    // blocks of their own after the partitions.
    UL* MapOf(int s) const { return m_map[s]; }

    // After the partition settings are read and checked, before anything
    // is excluded: a scheme's own settings and checks that depend on them.
    virtual void PartitionsRead() {}

    // Whether partition `index` is short of good blocks with `bad` listed
    // blocks inside and `reserve` spare blocks, and the event-log format of
    // the shortage (index, socket): the style's rule unless a scheme has its
    // own.  Null: not short.
    virtual const char* ShortageFormat(UL index, UL bad, UL reserve) const;

    // Image blocks in front of device block 0 (set by schemes whose image
    // starts before the device): data windows move up by as many image
    // blocks, and each walk starts that many blocks lower.
    UL m_data_offset_blocks = 0;

    // Takes an image block out of the job (host list 1) and remembers it:
    // if it is still out when the image arrives, data in it is refused.
    void ExcludeBlock(UL block);

private:
    void ReadPartitions();
    void ReadDataOffset();
    void CheckPartition(UL index);
    bool CheckEnd(UL index);
    void Exclude();
    void ExcludeGaps();
    void RefuseDataOutsideJob();
    void BuildMarkTable();
    void Commit();

    const QmpStyle& m_style;
    std::vector<Partition> m_parts;
    std::vector<UL> m_bad_count[MAX_SOCKET_NUM];
    HostBuffer m_map_buf[MAX_SOCKET_NUM];
    UL* m_map[MAX_SOCKET_NUM] = {};
    BBMarkTable m_mark;
    std::vector<uint8_t> m_excluded;  // per device block: taken out by Exclude
    bool m_image_judged = false;      // since the last Initialize
};
