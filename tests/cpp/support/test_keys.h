// Public test keys and texts shared by the wallet and import tests: one BIP 84 account key under several
// prefixes, more keys, an address, and secrets that must be refused.
#pragma once

#include <string>

namespace pelto::testing::keys {

// One account key (BIP 84 test vector, fingerprint 73c5da0a) under several prefixes, and two more keys.
const std::string kZpub =
    "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgDKf31mGDtKsAYz2oz2AGutZYs";
const std::string kXpub =
    "xpub6CatWdiZiodmUeTDp8LT5or8nmbKNcuyvz7WyksVFkKB4RHwCD3XyuvPEbvqAQY3rAPshWcMLoP2fMFMKHPJ4ZeZXYVUhLv1VMrjPC7PW6V";
const std::string kYpub =
    "ypub6XR9pJPUsVBFKweLeV85HtwdxjjmKEuUr6djm9mNdkh47X7ASsD6byaXFotRAKByFoWgSzCuoTjaYdrv2yoJroLAPtBuHFjVm5vNmhyNehE";
const std::string kZpubMulti =
    "Zpub739WFCnqb8H6bozqRWNgL4NwrVvUUDaa5UodTovoPXuLnoVJTvkwKA6b5ioUif4ntuhU53ob9LUdZ66F3uNGoX8S6gzjGa1yvYFtkDRknR2";
const std::string kTpub =
    "tpubDCxX2sYFS5bDkSe5GKKYHjBW7tgyN1R3UchpLJvdbf54ohxeGRtd8MbDUe1cguVHe4vnK68DsuD5MXjxi9EXx16rb9EnNsaF5KT99CinaJz";
const std::string kVpub =
    "vpub5YvMuJNjRSYon44z9QmCfdf8SqJRVNvz6m55Qy5iVjZQxDfUgtiQjnc7CC1fAbED2tAGCZRERUfvtn2DstZGU6HMns6dXXH2wujSc2wfi2x";
const std::string kKeyA =
    "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TMg7usUDFdp6W1EGMcet8";
const std::string kKeyB =
    "xpub661MyMwAqRbcFW31YEwpkMuc5THy2PSt5bDMsktWQcFF8syAmRUapSCGu8ED9W6oDMSgv6Zz8idoc4a6mr8BDzTJY47LJhkJ8UB7WEGuduB";
const std::string kKeyBAsZpub =
    "Zpub6vZyhw1ShkEwNfad9cz3zcSR9Bd87z7UE5uUMowpYPqQsGAY39Bz9gNUkF6rhkdYG6kHHdmDwFjQVoQzWU79xwwB7CcasvrGZeaGsE5JMmK";
const std::string kAddress = "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu";

// Real public text that holds a key-like window (one of the ten private prefixes and 20 base58 characters)
// by chance. Found once, offline, by deriving from the BIP 32 test-vector-1 seed
// 000102030405060708090a0b0c0d0e0f (master fingerprint 3442193e) until the text held a window: the xpub
// of the unhardened child m/11909 (window "zprv2jwrScELiNLaBm8PSmjf", the first hit in 11,910 children),
// and the P2WPKH receive address m/84'/0'/0'/0/14124 (window "xprv7efxq3hcdzxevnt4t7gr").
const std::string kChanceXpub =
    "xpub68Gmy5EVb2LeZifakwivEoQT7Awc3YE7JtVqACv7AFF1Mb7iPN4Lwzprv2jwrScELiNLaBm8PSmjf6Ypdro21WTmxoCxPCWHuazkC7UxLBD";
const std::string kChanceXpubFingerprint = "3442193e";
const std::string kChanceXpubPath = "m/11909";
const std::string kChanceAddress = "bc1q2uxprv7efxq3hcdzxevnt4t7grjujtu4qajayx";

const std::string kXprv =
    "xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi";
const std::string kWif = "5HueCGU8rMjxEXxiPuD5BDku4MkFqeZyd4dZ1jvhTVqvbTLvyTJ";
const std::string kSeed =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about";

}  // namespace pelto::testing::keys
