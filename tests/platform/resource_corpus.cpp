/*
 * Builds the cases that a resource lookup is tested with: lookups in intact 64-bit and 32-bit
 * libraries, damaged copies of these, and files that are no library. A damaged copy is made by
 * walking the intact library once with TPe_map and letting a small function overwrite fields at
 * the places the map found. Resource_corpus joins the tables with the files into cases that hold
 * the input, the expected outcome and, when found, the expected bytes. Apart from that,
 * Write_with_resource_grown writes a library whose resource claims a larger size, without holding
 * the added bytes in memory.
 */
#include "resource_corpus.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty vector, the same as an empty file.
TBytes Read_bytes(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(stream), {}};
  const auto* first = reinterpret_cast<const std::byte*>(text.data());
  return TBytes(first, first + text.size());
}

// Binary mode matters on Windows, where text mode would turn each 0x0A byte into two.
void Write_bytes(const fs::path& path, const TBytes& bytes) {
  std::ofstream stream(path, std::ios::binary | std::ios::trunc);
  stream.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Turns a case name into one plain file name: "other/Empty" becomes "other_Empty.dll". Names that
// differ only in replaced characters, such as "a/b" and "a_b", would share a file.
std::string File_name_of(const std::string& case_name) {
  std::string name;
  for (const char c : case_name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    name.push_back(plain ? c : '_');
  }
  return name + ".dll";
}

const char* Outcome_name(TResource_outcome outcome) {
  switch (outcome) {
    case TResource_outcome::Not_a_library:
      return "not a library";
    case TResource_outcome::Not_found:
      return "resource not found";
    case TResource_outcome::Found:
      return "found";
  }
  // Reached only by a value outside the enumerators; with no default label, a compiler can warn
  // when an enumerator is added and not handled here.
  return "?";
}

namespace {

// ---- Lookups in the intact libraries -------------------------------------------------------

struct TLookup_case {
  const char* name;
  // Counted strings, so that a name can carry a zero character.
  std::u16string type;
  std::u16string resource;
  const char* expected_file;  // the resource's source file; nullptr: not found
  // Set only where the Windows loader's outcome differs from ours; loader_note then gives the
  // reason.
  std::optional<TResource_outcome> loader_outcome = std::nullopt;
  const char* loader_note = "";
};

using O = TResource_outcome;

// The absent names lie close to stored ones, so that a loose comparison would find something.
// "#65543" is 65536 + 7: cut to 16 bits it would become identifier 7, which exists. "7" without
// the sign is a name and must not reach that identifier either.
const TLookup_case kLookups[] = {
    {"NameAsWritten", u"JPEG", u"PL1_r", "pl1_r.bin"},
    {"NameUpperCase", u"JPEG", u"PL1_R", "pl1_r.bin"},
    {"NameLowerCase", u"JPEG", u"pl1_r", "pl1_r.bin"},
    {"TypeLowerCase", u"jpeg", u"PL1_r", "pl1_r.bin"},
    {"SecondName", u"JPEG", u"point_bane", "point_bane.bin"},
    {"MixedCaseName", u"JPEG", u"MixedCase_Name", "mixed_case.bin"},
    {"MixedCaseNameInverted", u"JPEG", u"mIXEDcASE_nAME", "mixed_case.bin"},
    {"NumericIdentifier", u"JPEG", u"#7", "numeric.bin"},
    {"OtherTypeSameName", u"PNG", u"PL1_r", "other_type.bin"},
    {"OtherTypeLowerCase", u"png", u"pl1_r", "other_type.bin"},
    {"NameAbsent", u"JPEG", u"point_bane5", nullptr},
    {"NameOnlyInOtherType", u"PNG", u"point_bane", nullptr},
    {"TypeAbsent", u"GIF", u"PL1_r", nullptr},
    {"NumericIdentifierAbsent", u"JPEG", u"#8", nullptr},
    {"DigitsAreANameNotAnIdentifier", u"JPEG", u"7", nullptr},
    {"IdentifierPastSixteenBits", u"JPEG", u"#65543", nullptr},
    {"IdentifierWithLetters", u"JPEG", u"#7a", nullptr, O::Found,
     "the loader reads the digits up to the first letter and finds identifier 7; \"#7a\" "
     "names no identifier, and taking a part of it would hand out another resource"},
    {"PrefixOfAName", u"JPEG", u"PL1", nullptr},
    {"NameLongerThanStored", u"JPEG", u"PL1_rr", nullptr},
    {"EmptyName", u"JPEG", u"", nullptr},
    {"EmptyType", u"", u"PL1_r", nullptr},
    {"NameWithZeroCharacter", u"JPEG", std::u16string(u"PL1_r\0", 6), nullptr, O::Found,
     "the loader takes zero-terminated names and sees \"PL1_r\"; our names are counted, and "
     "a name with a zero in it is no name the library holds"},
};

// ---- Damaged copies: bytes poked into an intact library ------------------------------------
// Where the Windows loader on its own (as Wine 8 runs it) sees a case otherwise, the case
// records what it sees and why the library keeps its own outcome, which it then gives on
// Windows as well: where the loader would hand out bytes outside the file, ours is the
// safe one.

void Put16(TBytes& bytes, uint64_t offset, uint32_t value) {
  // Only the low 16 bits are kept. The checked at() throws when a poke would land outside the
  // image, so a wrong offset stops the corpus instead of corrupting memory.
  bytes.at(offset) = std::byte(value & 0xFF);
  bytes.at(offset + 1) = std::byte(value >> 8 & 0xFF);
}

// Little-endian, low half first: 0x12345678 is stored as 78 56 34 12.
void Put32(TBytes& bytes, uint64_t offset, uint32_t value) {
  Put16(bytes, offset, value & 0xFFFF);
  Put16(bytes, offset + 2, value >> 16);
}

uint32_t Get16(const TBytes& bytes, uint64_t offset) {
  return std::to_integer<uint32_t>(bytes.at(offset)) |
         std::to_integer<uint32_t>(bytes.at(offset + 1)) << 8;
}

uint32_t Get32(const TBytes& bytes, uint64_t offset) {
  return Get16(bytes, offset) | Get16(bytes, offset + 2) << 16;
}

// Where the parts of an intact library lie, found by walking it the straightforward way
// (it is our own build's output, so it needs no checks): the places the cases poke at.
struct TPe_map {
  // The order counts: the section must be known before root, and root before the tree is walked,
  // because Entry and Subdirectory read the member root.
  explicit TPe_map(const TBytes& image) : size(image.size()) {
    // The DOS header keeps the offset of the PE signature at 0x3C. The signature takes 4 bytes and
    // the file header 20, which puts the optional header at pe + 24.
    pe = Get32(image, 0x3C);
    section_count_field = pe + 6;
    optional_size_field = pe + 20;
    optional = pe + 24;
    // The magic 0x20B marks the 64-bit optional header, whose wider fields move the directory
    // count from byte 92 to byte 108.
    const bool plus = Get16(image, optional) == 0x20B;
    directory_count_field = optional + (plus ? 108 : 92);
    // Past the 4-byte count come entries of 8 bytes, an address and a size; the resource directory
    // is entry 2.
    resource_rva_field = directory_count_field + 4 + 2 * 8;
    resource_size_field = resource_rva_field + 4;
    const uint32_t resource_rva = Get32(image, resource_rva_field);
    // The section table starts where the optional header's stated size ends. In a section header
    // of 40 bytes, the virtual size is at 8, the address at 12, the raw size at 16 and the raw
    // offset at 20.
    const uint64_t table = optional + Get16(image, optional_size_field);
    for (uint32_t index = 0; index < Get16(image, section_count_field); ++index) {
      const uint64_t header = table + index * 40;
      const uint32_t address = Get32(image, header + 12);
      // Subtracting after the first comparison avoids the sum of address and size, which could
      // overflow 32 bits.
      if (resource_rva >= address && resource_rva - address < Get32(image, header + 8)) {
        section = header;
        section_rva = address;
        section_raw = Get32(image, header + 20);
        // The loader maps the file's bytes up to the virtual size rounded up to whole sections.
        const uint32_t alignment = Get32(image, optional + 32);
        // The mask works because the alignment is a power of two. A virtual size of 0x1234 with
        // alignment 0x1000 rounds up to 0x2000; if the file holds only 0x1400 bytes for the
        // section, the mapped end lies 0x1400 past its address.
        const uint32_t virtual_extent =
            (Get32(image, header + 8) + alignment - 1) & ~(alignment - 1);
        mapped_end_rva = address + std::min(virtual_extent, Get32(image, header + 16));
      }
    }
    root = section_raw + (resource_rva - section_rva);
    // Offsets in the resource tree count from root, so extent is the first offset outside it. The
    // cases named "OnePastEnd" in the tree use it as such.
    extent = mapped_end_rva - resource_rva;
    type_entry = Entry(image, root, u"JPEG");
    name_directory = Subdirectory(image, type_entry);
    // Entry compares exactly and the names are stored in upper case, hence the spelling here.
    name_entry = Entry(image, name_directory, u"PL1_R");
    language_directory = Subdirectory(image, name_entry);
    // The first entry follows the 16-byte directory header. Its second field has no directory bit,
    // as it leads to a data entry, which starts with the address of the bytes and then their size.
    language_entry = language_directory + 16;
    data_entry = root + Get32(image, language_entry + 4);
    data_rva = Get32(image, data_entry);
    // A second real language directory, for the case that nests one level too deep.
    other_language_directory = Subdirectory(image, Entry(image, name_directory, u"POINT_BANE"));
  }

  // The reverse of adding root: turns a file offset into the form that tree entries store.
  uint32_t Relative(uint64_t file_offset) const { return uint32_t(file_offset - root); }

  uint64_t Subdirectory(const TBytes& image, uint64_t entry) const {
    // The high bit only says that the entry leads to a directory; the other 31 bits are the
    // offset.
    return root + (Get32(image, entry + 4) & 0x7FFFFFFF);
  }

  // The file offset of the named entry of a directory.
  uint64_t Entry(const TBytes& image, uint64_t directory, std::u16string_view wanted) const {
    // The field at 12 counts the named entries, which come first; those with identifiers, counted
    // at 14, are not searched. A stored name is a 16-bit length followed by that many UTF-16
    // units, with no terminator.
    for (uint32_t index = 0; index < Get16(image, directory + 12); ++index) {
      const uint64_t entry = directory + 16 + index * 8;
      const uint64_t at = root + (Get32(image, entry) & 0x7FFFFFFF);
      std::u16string name;
      for (uint32_t letter = 0; letter < Get16(image, at); ++letter) {
        name.push_back(char16_t(Get16(image, at + 2 + letter * 2)));
      }
      if (name == wanted) return entry;
    }
    // Stops the run when the built library no longer holds what the cases rely on, rather than
    // poking at a wrong place.
    throw std::runtime_error("the intact library lacks an entry the corpus pokes at");
  }

  // The 64-bit members are offsets in the file, except size and extent, which are byte counts; the
  // 32-bit ones are addresses relative to the image's base.
  uint64_t size = 0, pe = 0, section_count_field = 0, optional_size_field = 0, optional = 0;
  uint64_t directory_count_field = 0, resource_rva_field = 0, resource_size_field = 0;
  uint64_t section = 0, section_raw = 0;
  uint32_t section_rva = 0, mapped_end_rva = 0;
  uint64_t root = 0, extent = 0, type_entry = 0, name_directory = 0, name_entry = 0;
  uint64_t language_directory = 0, language_entry = 0, data_entry = 0;
  uint64_t other_language_directory = 0;
  uint32_t data_rva = 0;
};

// A damaged copy of a library, looked up for the JPEG "PL1_r".
struct TDamage_case {
  const char* name;
  // Gets a fresh copy of the image to change and the map of the intact one, so offsets stay valid
  // whatever is poked.
  std::function<void(TBytes&, const TPe_map&)> poke;
  TResource_outcome expected;
  // The bytes expected when found, from the poked image; unset: those of pl1_r.bin.
  std::function<TBytes(const TBytes&, const TPe_map&)> expected_bytes = nullptr;
  // As in TLookup_case, unset unless the loader sees the case otherwise.
  std::optional<TResource_outcome> loader_outcome = std::nullopt;
  const char* loader_note = "";
};

// The high bit of an entry's field: in the first field it marks a name instead of an identifier,
// in the second a subdirectory instead of a data entry.
constexpr uint32_t kDirectory = 0x80000000u;

// The boundary cases sit exactly one past a limit or exactly on it, and those near 2 or 4 GiB
// would wrap a 32-bit sum, so a check that adds before it compares shows up here.
const TDamage_case kDamages[] = {
    {"Intact", [](TBytes&, const TPe_map&) {}, O::Found},
    // ---- headers: not a library
    {"DosMagicWrong", [](TBytes& b, const TPe_map&) { b[0] = std::byte{'X'}; }, O::Not_a_library},
    {"PeOffsetOnePastEnd", [](TBytes& b, const TPe_map& m) { Put32(b, 0x3C, uint32_t(m.size)); },
     O::Not_a_library},
    {"PeOffsetNear4G", [](TBytes& b, const TPe_map&) { Put32(b, 0x3C, 0xFFFFFFFE); },
     O::Not_a_library},
    {"PeSignatureWrong", [](TBytes& b, const TPe_map& m) { b[m.pe + 2] = std::byte{1}; },
     O::Not_a_library},
    {"OptionalHeaderMagicUnknown", [](TBytes& b, const TPe_map& m) { Put16(b, m.optional, 0x107); },
     O::Not_a_library},
    {"OptionalHeaderOnePastEnd",
     [](TBytes& b, const TPe_map& m) {
       // One more than the bytes from the optional header to the file's end. The field has 16
       // bits, hence the cap; the value reaches past the end only while fewer than 65535 bytes
       // follow.
       Put16(b, m.optional_size_field,
             uint32_t(std::min<uint64_t>(m.size - m.optional + 1, 0xFFFF)));
     },
     O::Not_a_library},
    {"OptionalHeaderTooShortForDirectoryCount",
     [](TBytes& b, const TPe_map& m) {
       // The directory count takes four bytes, so a header ending three bytes into it cuts off the
       // last one.
       Put16(b, m.optional_size_field, uint32_t(m.directory_count_field - m.optional + 3));
     },
     O::Not_a_library},
    {"SectionCountPastEnd",
     [](TBytes& b, const TPe_map& m) { Put16(b, m.section_count_field, 0xFFFF); },
     O::Not_a_library},
    {"SectionRawOffsetOnePastEnd",
     [](TBytes& b, const TPe_map& m) {
       // Puts the end of the section's raw data at size + 1: in a file of 4096 bytes with 512 raw
       // bytes, the offset becomes 3585 and the end 4097.
       Put32(b, m.section + 20, uint32_t(m.size - Get32(b, m.section + 16) + 1));
     },
     O::Not_a_library},
    {"SectionRawOffsetNear4G",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.section + 20, 0xFFFFFF00); }, O::Not_a_library},
    {"SectionRawSizeNear4G",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.section + 16, 0xFFFFFFFF); }, O::Not_a_library},
    // ---- resource directory entry of the optional header
    {"NoResourceDirectoryEntry",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.directory_count_field, 2); }, O::Not_found},
    {"DirectoryCountNear4GReadsOnlyTheHeader",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.directory_count_field, 0xFFFFFFFF); }, O::Found},
    {"ResourceRvaZero", [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_rva_field, 0); },
     O::Not_found},
    {"ResourceRvaOutsideEverySection",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_rva_field, 0x7FFF0000); }, O::Not_found},
    {"ResourceRvaAtSectionEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_rva_field, m.mapped_end_rva); },
     O::Not_found},
    {"ResourceSizeZero", [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_size_field, 0); },
     O::Not_found},
    {"ResourceSizeNear4GStopsAtSectionEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_size_field, 0xFFFFFFFF); }, O::Found},
    // The directory's declared size says only that there is one; as for the loader, the
    // directory reaches as far as its section.
    {"ResourceSizeOnlyRootHeader",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.resource_size_field, 16); }, O::Found},
    {"ResourceSizeEndsBeforeDataEntry",
     [](TBytes& b, const TPe_map& m) {
       // Ends halfway through the 16-byte data entry.
       Put32(b, m.resource_size_field, m.Relative(m.data_entry) + 8);
     },
     O::Found},
    {"SectionVirtualSizeOneByteMapsAWholeSection",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.section + 8, 1); }, O::Found},
    // ---- directory counts and names
    {"RootNamedCountPastDirectory",
     [](TBytes& b, const TPe_map& m) { Put16(b, m.root + 12, 0xFFFF); }, O::Not_found},
    {"RootIdentifierCountPastDirectory",
     [](TBytes& b, const TPe_map& m) { Put16(b, m.root + 14, 0xFFFF); }, O::Not_found, nullptr,
     O::Found,
     "the loader searches only the named part for a name and never reads the 65535 "
     "identifier entries the count claims past the section; such a count means a damaged "
     "directory, and a lookup by identifier would read past the file"},
    {"NamedEntryAmongIdentifiers",
     [](TBytes& b, const TPe_map& m) {
       // The sum must be written before the named count is cleared. With 2 named entries and 1
       // identifier the counts become 0 and 3: the total is unchanged, but the named entries now
       // stand in the identifiers' part.
       Put16(b, m.root + 14, Get16(b, m.root + 12) + Get16(b, m.root + 14));
       Put16(b, m.root + 12, 0);
     },
     O::Not_found},
    {"TypeNameOffsetOnePastEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry, kDirectory | uint32_t(m.extent)); },
     O::Not_found},
    {"TypeNameOffsetNear2G",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry, 0xFFFFFFFF); }, O::Not_found},
    {"TypeNameLengthPastEnd",
     [](TBytes& b, const TPe_map& m) {
       // The offset leads to the name's 16-bit length; the letters after it stay as they were.
       Put16(b, m.root + (Get32(b, m.type_entry) & 0x7FFFFFFF), 0xFFFF);
     },
     O::Not_found},
    // Resource compilers store names upper-cased and the loader compares them with the
    // upper-cased name asked for; a name stored otherwise is found on no system.
    {"StoredNameLowerCase",
     [](TBytes& b, const TPe_map& m) {
       // The 2 skips the length, which stays right because the new name also has five letters.
       const uint64_t at = m.root + (Get32(b, m.name_entry) & 0x7FFFFFFF) + 2;
       for (int index = 0; index < 5; ++index) Put16(b, at + index * 2, u"pl1_r"[index]);
     },
     O::Not_found},
    // ---- subdirectories: past the end, loops, wrong depth
    {"TypeSubdirectoryOnePastEnd",
     [](TBytes& b, const TPe_map& m) {
       // The directory bit is kept, so only the offset is wrong: the first one outside the tree.
       Put32(b, m.type_entry + 4, kDirectory | uint32_t(m.extent));
     },
     O::Not_found},
    {"TypeSubdirectoryNear2G",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry + 4, 0xFFFFFFFF); }, O::Not_found},
    {"TypeSubdirectoryIsTheRoot",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.type_entry + 4, kDirectory); }, O::Not_found},
    {"NameSubdirectoryIsItself",
     [](TBytes& b, const TPe_map& m) {
       // A loop: the directory reached in place of the language directory is the name directory
       // itself, whose entries lead to further directories and not to data.
       Put32(b, m.name_entry + 4, kDirectory | m.Relative(m.name_directory));
     },
     O::Not_found},
    {"NameSubdirectoryIsTheRoot",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.name_entry + 4, kDirectory); }, O::Not_found},
    {"NameEntryLeadsStraightToData",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.name_entry + 4, m.Relative(m.data_entry)); },
     O::Not_found},
    {"LanguageEntryNestsOneLevelDeeper",
     [](TBytes& b, const TPe_map& m) {
       // The target is a well-formed directory, so only the depth is wrong: a subdirectory where a
       // data entry belongs.
       Put32(b, m.language_entry + 4, kDirectory | m.Relative(m.other_language_directory));
     },
     O::Not_found},
    {"LanguageDirectoryEmpty",
     [](TBytes& b, const TPe_map& m) { Put16(b, m.language_directory + 14, 0); }, O::Not_found},
    {"LanguageCountPastDirectory",
     [](TBytes& b, const TPe_map& m) { Put16(b, m.language_directory + 14, 0xFFFF); },
     O::Not_found},
    // ---- data entries: offsets and sizes
    {"DataEntryOnePastEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.language_entry + 4, uint32_t(m.extent)); },
     O::Not_found, nullptr, O::Found,
     "the loader reads the data entry from the zeros the file does not fill and hands out "
     "an empty resource at the image's start; no picture lies there"},
    {"DataEntryCutByEnd",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.language_entry + 4, uint32_t(m.extent - 8)); },
     O::Not_found, nullptr, O::Found,
     "the loader reads half of the data entry from the zeros the file does not fill; a data "
     "entry that its section does not hold is damaged"},
    {"DataRvaOutsideEverySection",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry, 0x7FFF0000); }, O::Not_found, nullptr,
     O::Found,
     "the loader hands out an address outside the mapped file: reading the resource would "
     "read outside the file or crash"},
    {"DataSizeOnePastSection",
     [](TBytes& b, const TPe_map& m) {
       // With the data at 0x3100 and the mapped end at 0x3400, the size becomes 0x301. The
       // wrapping case further down picks the size so that address plus size is 2^32 + 1, which a
       // 32-bit sum would take for 1.
       Put32(b, m.data_entry + 4, m.mapped_end_rva - m.data_rva + 1);
     },
     O::Not_found, nullptr, O::Found,
     "the loader hands out the bytes up to the section's end and one past it, from memory "
     "the file does not fill"},
    {"DataSizeNear4G", [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry + 4, 0xFFFFFFFF); },
     O::Not_found, nullptr, O::Found,
     "the loader hands out 4 GiB from inside a file of a few KiB: reading it would read "
     "outside the file or crash"},
    {"DataRangeWrapsAround32Bits",
     [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry + 4, 0xFFFFFFFF - m.data_rva + 2); },
     O::Not_found, nullptr, O::Found,
     "the loader hands out a range that wraps around the address space: reading it would "
     "read outside the file or crash"},
    {"DataEndsExactlyAtSectionEnd",
     [](TBytes& b, const TPe_map& m) {
       // The last four bytes the file fills: address plus size equals the mapped end, which is
       // still inside. One byte more is the case DataSizeOnePastSection.
       Put32(b, m.data_entry, m.mapped_end_rva - 4);
       Put32(b, m.data_entry + 4, 4);
     },
     O::Found,
     [](const TBytes& b, const TPe_map& m) {
       // An address becomes a file offset by taking off the section's address and adding its raw
       // offset. The bytes come from the image because what lies there depends on the build.
       const auto end = b.begin() + int64_t(m.section_raw + (m.mapped_end_rva - m.section_rva));
       return TBytes(end - 4, end);
     }},
    {"DataEmpty", [](TBytes& b, const TPe_map& m) { Put32(b, m.data_entry + 4, 0); }, O::Found,
     [](const TBytes&, const TPe_map&) { return TBytes(); }},
};

}  // namespace

// The intact and damaged cases are made for both architectures, whose optional headers differ in
// layout; the architecture in front keeps their names distinct. The data files and libraries are
// read anew on each call.
std::vector<TCorpus_case> Resource_corpus(const TCorpus_paths& paths) {
  std::vector<TCorpus_case> corpus;
  const auto data = [&](const char* file) { return Read_bytes(paths.data_folder / file); };
  const std::pair<const char*, fs::path> libraries[] = {{"x86_64", paths.library_64},
                                                        {"i686", paths.library_32}};
  for (const auto& [architecture, path] : libraries) {
    const TBytes intact = Read_bytes(path);
    for (const TLookup_case& lookup : kLookups) {
      TCorpus_case entry;
      entry.name = std::string(architecture) + "/" + lookup.name;
      entry.file = intact;
      entry.type = lookup.type;
      entry.resource = lookup.resource;
      // These libraries are intact, so a lookup without an expected file must end in Not_found,
      // not in Not_a_library.
      entry.expected =
          lookup.expected_file ? TResource_outcome::Found : TResource_outcome::Not_found;
      if (lookup.expected_file) entry.expected_bytes = data(lookup.expected_file);
      entry.loader_outcome = lookup.loader_outcome;
      entry.loader_note = lookup.loader_note;
      corpus.push_back(std::move(entry));
    }
    // Mapped once, before any poke: a damaged copy could send the unchecked walk astray.
    const TPe_map map(intact);
    for (const TDamage_case& damage : kDamages) {
      TCorpus_case entry;
      entry.name = std::string(architecture) + "/damaged/" + damage.name;
      TBytes image = intact;
      damage.poke(image, map);
      entry.type = u"JPEG";
      entry.resource = u"PL1_r";
      entry.expected = damage.expected;
      if (damage.expected == TResource_outcome::Found) {
        // Computed after the poke, since the bytes expected may lie where the poked fields point.
        entry.expected_bytes =
            damage.expected_bytes ? damage.expected_bytes(image, map) : data("pl1_r.bin");
      }
      // Moved only now, because expected_bytes above still reads the image.
      entry.file = std::move(image);
      entry.loader_outcome = damage.loader_outcome;
      entry.loader_note = damage.loader_note;
      corpus.push_back(std::move(entry));
    }
  }
  const std::string text = "This is a text file, not a library.\n";
  const auto* first = reinterpret_cast<const std::byte*>(text.data());
  const TBytes library = Read_bytes(paths.library_64);
  // An unset file means that none exists, unlike the empty one, which exists with no bytes. The
  // cut at 0x40 keeps the whole DOS header, so its PE offset is readable but points past the end.
  const std::pair<const char*, std::optional<TBytes>> others[] = {
      {"other/NotAPe", TBytes(first, first + text.size())},
      {"other/Empty", TBytes()},
      {"other/DosHeaderOnly", TBytes(library.begin(), library.begin() + 0x40)},
      {"other/Missing", std::nullopt},
  };
  for (const auto& [name, file] : others) {
    TCorpus_case entry;
    entry.name = name;
    entry.file = file;
    entry.type = u"JPEG";
    entry.resource = u"PL1_r";
    entry.expected = TResource_outcome::Not_a_library;
    corpus.push_back(std::move(entry));
  }
  return corpus;
}

namespace {

uint32_t Le32_at(const TBytes& bytes, size_t at) {
  uint32_t value = 0;
  // From the highest byte down, so that each step shifts the earlier ones up: 78 56 34 12 reads as
  // 0x12345678.
  for (int i = 3; i >= 0; --i) value = value << 8 | std::to_integer<uint32_t>(bytes.at(at + i));
  return value;
}

void Put_le32(TBytes& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.at(at + i) = std::byte(value >> (8 * i));
}

}  // namespace

// Returns false, with nothing written, when the bytes are no library, the resource is not found,
// its section is not the last, or no data entry matches it. The resource keeps its old bytes at
// the start; the ones added are whatever followed it in the section and then zeros.
bool Write_with_resource_grown(const TBytes& library, std::u16string_view type,
                               std::u16string_view name, uint32_t size, const fs::path& path) {
  const TResource_library_ptr image = Open_image(library);
  const std::optional<TResource_range> range =
      image ? Find_resource_range(image.get(), type, name) : std::nullopt;
  if (!range) return false;
  const size_t pe = Le32_at(library, 0x3C);
  // The low byte of the count, which is enough for up to 255 sections.
  const size_t sections = std::to_integer<size_t>(library.at(pe + 6));
  const size_t optional_header = pe + 24;
  // The optional header's size is the low half of these four bytes; the mask drops the field after
  // it.
  const size_t table = optional_header + (Le32_at(library, pe + 20) & 0xFFFF);
  // The section that holds the resource's bytes, which must be the last one to grow.
  for (size_t s = 0; s < sections; ++s) {
    const size_t header = table + 40 * s;
    const uint32_t address = Le32_at(library, header + 12);
    const uint32_t raw = Le32_at(library, header + 20), raw_size = Le32_at(library, header + 16);
    // The sum is taken in 64 bits so that an offset and size near 4 GiB cannot wrap.
    if (range->offset < raw || range->offset >= uint64_t(raw) + raw_size) continue;
    if (s + 1 != sections) return false;
    // The range gives a file offset while a data entry stores an address, so it is converted
    // before the search.
    const uint32_t address_of_bytes = address + uint32_t(range->offset - raw);
    TBytes grown = library;
    bool patched = false;
    // Finds the data entry by its content, the address followed by the old size, instead of
    // walking the tree again. Steps of 4 suffice as the entries are aligned to 4 bytes, and the
    // bound keeps both reads inside the section.
    for (size_t at = raw; at + 8 <= uint64_t(raw) + raw_size; at += 4) {
      if (Le32_at(grown, at) == address_of_bytes && Le32_at(grown, at + 4) == range->size) {
        Put_le32(grown, at + 4, size);  // the data entry's size
        patched = true;
        break;
      }
    }
    if (!patched) return false;
    // Rounded up to whole file blocks of 512: a resource 512 bytes into the section and grown to
    // 1000 needs 1512 bytes, giving 1536. The sum has 32 bits, so size must leave it below 2^32.
    const uint32_t section_size = (uint32_t(range->offset - raw) + size + 511) / 512 * 512;
    Put_le32(grown, header + 8, section_size);   // virtual size
    Put_le32(grown, header + 16, section_size);  // size of raw data
    // The size of the whole image, at byte 56 in both header layouts, must cover the grown section
    // in units of 0x1000: a section at 0x3000 with 0x600 bytes gives 0x4000.
    Put_le32(grown, optional_header + 56, (address + section_size + 0xFFF) / 0x1000 * 0x1000);
    // Drops whatever follows the section in the file. The minimum keeps this from growing the
    // vector to the new size in memory; the file itself is extended after the write.
    grown.resize(std::min<size_t>(grown.size(), raw + section_size));
    Write_bytes(path, grown);
    fs::resize_file(path, uint64_t(raw) + section_size);  // the rest a hole: nothing written
    return true;
  }
  return false;
}
