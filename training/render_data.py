#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Render the learned stage's training and validation recordings with aligned note labels.

  /usr/bin/python3 training/render_data.py OUT_DIR [--jobs N] [--seed S] [--generated N]

Music comes only from: the MIDI files and grooves that Debian's mma ships, the tunes abcmidi ships
(through abc2midi), MIDI generated here (every General MIDI family, C1..B7, 1 to 10 notes at once,
legato and staccato, tempi, pp..ff, chords over bass, drums) and tones synthesized here (a weak
fundamental ~15 dB under the third harmonic, slurred semitone steps, vibrato, a second voice).
Sounds come only from timgm6mb-soundfont, opl3-soundfont, csound-soundfont (sf_GMbank, the held-out
validation soundfont), avldrums.lv2-soundfont (drums) and the synthesized tones. The first three
renders of each piece and the first 400 generated pieces play their drums through an avldrums
kit, later ones through the soundfont's own kit. Augmentation:
gain -60..0 dB, equalisation, reverb, noise, an MP3 round trip, resampling, detune.

With --clean, only the validation pieces, without augmentation: a check on clean mixes.
Every sox run is repeatable (-R: its dither seeded), so the same command gives the same files.

Writes OUT_DIR/{train,val}/NAME.wav with NAME.notes.tsv (onset, offset, key) beside each.
Whole pieces are held out: a piece goes to validation by a hash of its name, and every
validation piece is rendered through the held-out soundfont alone.
"""
import argparse
import glob
import hashlib
import math
import os
import random
import subprocess
import sys
import tempfile
import wave
from concurrent.futures import ProcessPoolExecutor

import mido
import numpy as np

SF_TRAIN = ['/usr/share/sounds/sf2/TimGM6mb.sf2', '/usr/share/sounds/sf2/OPL-3_FM_128M.sf2']
SF_VAL = '/usr/share/sounds/sf2/sf_GMbank.sf2'
SF_DRUMS = ['/usr/share/sounds/sf2/Black_Pearl_4_LV2.sf2', '/usr/share/sounds/sf2/Red_Zeppelin_4_LV2.sf2']
RATE = 22050
CLIP = 30.0


def is_validation(name):
    return int(hashlib.sha1(name.encode()).hexdigest(), 16) % 8 == 0


# ---------------------------------------------------------------- labels from MIDI
def midi_notes(mid):
    """(onset, offset, key) of every pitched note, seconds, the sustain pedal honoured."""
    notes, held, pedal, sustained = [], {}, [False] * 16, [dict() for _ in range(16)]
    t = 0.0
    for msg in mid:
        t += msg.time
        if msg.type not in ('note_on', 'note_off', 'control_change') or msg.channel == 9:
            continue
        ch = msg.channel
        if msg.type == 'control_change':
            if msg.control == 64:
                down = msg.value >= 64
                if pedal[ch] and not down:
                    for key, on in sustained[ch].items():
                        notes.append((on, t, key))
                    sustained[ch].clear()
                pedal[ch] = down
            continue
        key = msg.note
        if msg.type == 'note_on' and msg.velocity > 0:
            if (ch, key) in held:
                notes.append((held.pop((ch, key)), t, key))
            if key in sustained[ch]:
                notes.append((sustained[ch].pop(key), t, key))
            held[(ch, key)] = t
        elif (ch, key) in held:
            on = held.pop((ch, key))
            if pedal[ch]:
                sustained[ch][key] = on
            else:
                notes.append((on, t, key))
    for (ch, key), on in held.items():
        notes.append((on, t, key))
    for ch in range(16):
        for key, on in sustained[ch].items():
            notes.append((on, t, key))
    return sorted(n for n in notes if n[1] > n[0])


def split_drums(mid):
    """Two MIDI files: everything but channel 10, and channel 10 alone (rendered through a drum kit)."""
    tonal, drums = mido.MidiFile(ticks_per_beat=mid.ticks_per_beat), mido.MidiFile(ticks_per_beat=mid.ticks_per_beat)
    has_drums = False
    for track in mid.tracks:
        a, b = mido.MidiTrack(), mido.MidiTrack()
        da = db = 0
        for msg in track:
            da += msg.time
            db += msg.time
            is_drum = hasattr(msg, 'channel') and msg.channel == 9
            meta_or_tempo = msg.is_meta
            if is_drum:
                has_drums = has_drums or msg.type == 'note_on'
                m = msg.copy(time=db, channel=0) if msg.type in ('note_on', 'note_off') else msg.copy(time=db)
                if msg.type == 'program_change':
                    m = msg.copy(time=db, channel=0, program=0)
                b.append(m)
                db = 0
            elif meta_or_tempo:
                a.append(msg.copy(time=da))
                b.append(msg.copy(time=db))
                da = db = 0
            else:
                a.append(msg.copy(time=da))
                da = 0
        tonal.tracks.append(a)
        drums.tracks.append(b)
    # The drum kits' presets sit at bank 0: the drum part plays on channel 1 from bank 0.
    return tonal, (drums if has_drums else None)


# ---------------------------------------------------------------- generated music
GM_RANGES = [  # per family (program // 8): a playable key range
    (21, 108), (48, 96), (36, 96), (28, 96), (28, 84), (28, 96), (40, 96), (36, 84),
    (52, 96), (55, 100), (36, 96), (36, 96), (36, 96), (48, 96), (48, 96), (36, 84)]


def generate_midi(rng, index):
    mid = mido.MidiFile(ticks_per_beat=480)
    tempo_bpm = rng.uniform(50, 200)
    ticks_per_s = 480 * tempo_bpm / 60.0
    meta = mido.MidiTrack()
    meta.append(mido.MetaMessage('set_tempo', tempo=int(6e7 / tempo_bpm), time=0))
    mid.tracks.append(meta)
    events = []  # (tick, order, msg)
    style = index % 4  # 0 melody+chords+bass, 1 wide random clusters, 2 solo line, 3 dense chords
    channel_programs = []
    families = list(range(16))
    rng.shuffle(families)
    parts = {0: 3, 1: 2, 2: 1, 3: 2}[style]
    for p in range(parts):
        fam = families[p]
        prog = fam * 8 + rng.randrange(8)
        ch = p
        channel_programs.append((ch, prog))
        lo, hi = GM_RANGES[fam]
        if style == 1:
            lo, hi = 24, 107
        if p == parts - 1 and style == 0:
            prog = 32 + rng.randrange(8)
            lo, hi = 28, 55
            channel_programs[-1] = (ch, prog)
        t = rng.uniform(0, 0.5)
        legato = rng.random() < 0.5
        base_vel = rng.choice([20, 35, 50, 70, 90, 110, 127])
        while t < CLIP:
            beat = 60.0 / tempo_bpm * rng.choice([0.25, 0.5, 0.5, 1, 1, 2, 4])
            if style == 3 or (style == 0 and p == 1):
                count = rng.randint(2, 6 if style == 0 else 10)
            elif style == 1:
                count = rng.randint(1, 10)
            else:
                count = 1 if rng.random() < 0.85 else 2
            root = rng.randint(lo, hi)
            keys = sorted(set(min(hi, max(lo, root + rng.choice([0, 3, 4, 5, 7, 9, 12, -5, 10, 14, 16, -12, 19])))
                              for _ in range(count)))
            if style == 1:
                keys = sorted(set(rng.randint(lo, hi) for _ in range(count)))
            dur = beat * (rng.uniform(0.95, 1.05) if legato else rng.uniform(0.15, 0.6))
            vel = max(8, min(127, int(base_vel + rng.gauss(0, 12))))
            for k in keys:
                on = int(t * ticks_per_s)
                off = max(on + 10, int((t + dur) * ticks_per_s))
                events.append((on, 1, mido.Message('note_on', channel=ch, note=k, velocity=vel)))
                events.append((off, 0, mido.Message('note_off', channel=ch, note=k, velocity=0)))
            t += beat if rng.random() < 0.9 else beat + rng.uniform(0.1, 1.0)
    if style != 2 and rng.random() < 0.5:
        t, step = 0.0, 60.0 / tempo_bpm / 2
        while t < CLIP:
            for k in ([36] if int(t / step) % 4 == 0 else []) + ([38] if int(t / step) % 4 == 2 else []) + [42]:
                on = int(t * ticks_per_s)
                events.append((on, 1, mido.Message('note_on', channel=9, note=k, velocity=rng.randint(50, 120))))
                events.append((on + 60, 0, mido.Message('note_off', channel=9, note=k, velocity=0)))
            t += step
    track = mido.MidiTrack()
    for ch, prog in channel_programs:
        track.append(mido.Message('program_change', channel=ch, program=prog, time=0))
    last = 0
    for tick, _, msg in sorted(events, key=lambda e: (e[0], e[1])):
        track.append(msg.copy(time=tick - last))
        last = tick
    mid.tracks.append(track)
    return mid


# ---------------------------------------------------------------- synthesized tones
def synth_piece(rng):
    """Additive tones: weak fundamentals, slow attacks, vibrato, slurred semitone steps, second voices."""
    n = int(CLIP * RATE)
    out = np.zeros(n)
    notes = []
    voices = rng.randint(1, 3)
    for v in range(voices):
        t = rng.uniform(0, 0.6)
        kind = rng.choice(['trumpet', 'cello', 'flute', 'organ', 'reed'])
        key = rng.randint(36 if kind == 'cello' else 52, 72 if kind == 'cello' else 88)
        while t < CLIP - 0.3:
            length = rng.uniform(0.25, 2.0)
            slur = rng.random() < 0.5
            steps = [key]
            if slur:
                for _ in range(rng.randint(1, 4)):
                    steps.append(steps[-1] + rng.choice([-2, -1, 1, 2]))
            seg = length / len(steps)
            end = min(CLIP - 0.05, t + length)
            i0, i1 = int(t * RATE), int(end * RATE)
            tt = np.arange(i1 - i0) / RATE
            f = np.empty(i1 - i0)
            for j, k in enumerate(steps):
                a, b = int(j * seg * RATE), int((j + 1) * seg * RATE)
                f[a:b] = 440.0 * 2 ** ((k - 69) / 12)
                notes.append((t + j * seg, min(end, t + (j + 1) * seg), k))
            vib = rng.choice([0.0, 0.0, 20.0, 40.0])
            f = f * 2 ** (vib / 1200 * np.sin(2 * np.pi * rng.uniform(4.5, 7) * tt))
            phase = 2 * np.pi * np.cumsum(f) / RATE
            attack = rng.choice([0.005, 0.03, 0.1, 0.15])
            env = np.minimum(1.0, tt / attack) * np.minimum(1.0, (tt[-1] - tt + 1e-3) / 0.04)
            if kind in ('trumpet', 'cello'):
                amps = [10 ** (-15 / 20), 0.6, 1.0, 0.7, 0.5, 0.35, 0.25, 0.15]
            elif kind == 'flute':
                amps = [1.0, 0.3, 0.1, 0.05]
            elif kind == 'organ':
                amps = [1.0, 0.8, 0.5, 0.6, 0.2, 0.3, 0.1, 0.2]
            else:
                amps = [0.6, 0.1, 0.7, 0.1, 0.5, 0.1, 0.3]
            tone = np.zeros(i1 - i0)
            for h, a in enumerate(amps, start=1):
                ok = f * h < RATE / 2 - 500
                tone += a * np.sin(h * phase) * ok
            out[i0:i1] += env * tone * 10 ** (rng.uniform(-20, 0) / 20)
            t = end + (0.0 if slur or rng.random() < 0.4 else rng.uniform(0.02, 0.5))
            key = steps[-1] + rng.choice([-5, -3, -2, 2, 3, 5, 7])
            key = max(36, min(96, key))
    return out, notes


# ---------------------------------------------------------------- audio helpers
def read_wav(path):
    with wave.open(path) as w:
        ch, rate, n = w.getnchannels(), w.getframerate(), w.getnframes()
        data = np.frombuffer(w.readframes(n), dtype=np.int16).astype(np.float64) / 32768.0
    return data.reshape(-1, ch).mean(axis=1), rate


def write_wav(path, x, rate=RATE):
    x = np.clip(x, -1.0, 1.0)
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes((x * 32767).astype('<i2').tobytes())


def run(cmd):
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def fluid(sf, mid_path, wav_path, gain):
    run(['fluidsynth', '-ni', '-q', '-g', str(gain), '-r', str(RATE), '-F', wav_path, '-T', 'wav', sf, mid_path])


def augment(rng, x, tmp, name, clean=False):
    """Gain, equalisation, reverb, noise, MP3, detune and the recording's format; returns the sox output path.
    With clean, none of them: the mix at -1 dBFS, 44100 Hz 16-bit stereo."""
    peak = np.max(np.abs(x)) or 1.0
    x = x / peak * 0.9
    src = os.path.join(tmp, name + '.in.wav')
    write_wav(src, x)
    if clean:
        out = os.path.join(tmp, name + '.out.wav')
        run(['sox', '-R', '-q', src, '-r', '44100', '-c', '2', '-b', '16', out, 'norm', '-1'])
        return out
    effects = []
    if rng.random() < 0.4:
        effects += ['equalizer', str(int(rng.uniform(100, 6000))), '1.0q', str(round(rng.uniform(-10, 10), 1))]
    if rng.random() < 0.3:
        effects += ['bass', str(round(rng.uniform(-8, 8), 1)), 'treble', str(round(rng.uniform(-8, 8), 1))]
    if rng.random() < 0.3:
        effects += ['reverb', str(int(rng.uniform(20, 80)))]
    if rng.random() < 0.2:
        effects += ['pitch', str(int(rng.uniform(-25, 25)))]
    mid = os.path.join(tmp, name + '.fx.wav')
    run(['sox', '-R', '-q', src, '-r', str(RATE), '-c', '1', '-b', '16', mid] + effects + ['norm', '-1'])
    y, _ = read_wav(mid)
    if rng.random() < 0.3:
        snr = rng.uniform(15, 50)
        noise = rng.gauss(0, 1) * 0 + np.random.default_rng(rng.randrange(1 << 30)).standard_normal(len(y))
        if rng.random() < 0.5:  # pinkish
            noise = np.cumsum(noise) * 0.02
            noise -= np.convolve(noise, np.ones(64) / 64, mode='same')
        rms = math.sqrt(np.mean(y ** 2)) or 1e-3
        y = y + noise / (math.sqrt(np.mean(noise ** 2)) or 1) * rms * 10 ** (-snr / 20)
    r = rng.random()
    gain_db = rng.uniform(-6, 0) if r < 0.6 else rng.uniform(-30, -6) if r < 0.85 else rng.uniform(-60, -30)
    y = y / (np.max(np.abs(y)) or 1) * 0.95 * 10 ** (gain_db / 20)
    write_wav(mid, y)
    if rng.random() < 0.2:
        mp3 = os.path.join(tmp, name + '.mp3')
        run(['lame', '--quiet', '-b', str(rng.choice([64, 96, 128, 192])), mid, mp3])
        run(['lame', '--quiet', '--decode', mp3, mid])
    fmt = rng.random()
    out = os.path.join(tmp, name + '.out.wav')
    if fmt < 0.15:
        run(['sox', '-R', '-q', mid, '-r', '11025', '-b', '8', '-e', 'unsigned-integer', out])
    elif fmt < 0.4:
        run(['sox', '-R', '-q', mid, '-r', '44100', '-c', '2', '-b', '16', out])
    else:
        run(['sox', '-R', '-q', mid, '-r', str(RATE), '-c', '1', '-b', '16', out])
    return out


def cut(notes, start, length):
    out = []
    for on, off, k in notes:
        if on >= start and on < start + length - 0.05:
            out.append((on - start, min(off, start + length) - start, k))
    return out


def write_notes(path, notes):
    with open(path, 'w') as f:
        f.write('onset\toffset\tkey\n')
        for on, off, k in notes:
            f.write('%.6f\t%.6f\t%d\n' % (on, off, k))


def render_job(job):
    name, kind, source, seed, out_dir, own_kit, clean = job
    rng = random.Random(seed)
    val = is_validation(name.split('~')[0])
    dest = os.path.join(out_dir, 'val' if val else 'train')
    if os.path.exists(os.path.join(dest, name + '.notes.tsv')):
        return name
    with tempfile.TemporaryDirectory() as tmp:
        if kind == 'synth':
            x, notes = synth_piece(rng)
        else:
            if kind == 'generated':
                mid = generate_midi(rng, source)
            else:
                mid = mido.MidiFile(source)
            notes = midi_notes(mid)
            if not notes:
                return None
            # Drums through an avldrums kit, or (own_kit) through the soundfont's own kit.
            tonal, drums = (mid, None) if own_kit else split_drums(mid)
            tp, dp = os.path.join(tmp, 't.mid'), os.path.join(tmp, 'd.mid')
            tonal.save(tp)
            sf = SF_VAL if val else rng.choice(SF_TRAIN)
            fluid(sf, tp, os.path.join(tmp, 't.wav'), 0.5)
            x, _ = read_wav(os.path.join(tmp, 't.wav'))
            if drums is not None:
                drums.save(dp)
                fluid(rng.choice(SF_DRUMS), dp, os.path.join(tmp, 'd.wav'), 0.5)
                d, _ = read_wav(os.path.join(tmp, 'd.wav'))
                m = min(len(x), len(d))
                x = x[:m] + d[:m] * rng.uniform(0.3, 1.0)
            span = len(x) / RATE
            start = 0.0 if span <= CLIP or rng.random() < 0.3 else rng.uniform(0, span - CLIP)
            start = round(start, 2)
            x = x[int(start * RATE):int((start + CLIP) * RATE)]
            notes = cut(notes, start, CLIP)
            if not notes:
                return None
        out = augment(rng, x, tmp, 'a', clean)
        os.makedirs(dest, exist_ok=True)
        os.replace(out, os.path.join(dest, name + '.wav'))
        write_notes(os.path.join(dest, name + '.notes.tsv'), notes)
    return name


def sources():
    mma = sorted(glob.glob('/usr/share/doc/mma/**/*.mid', recursive=True) + glob.glob('/usr/share/mma/lib/**/*.mid', recursive=True))
    abc_jobs = []
    return mma, abc_jobs


def abc_midis(tmp):
    """Every tune of abcmidi's examples, through abc2midi."""
    out = []
    for abc in sorted(glob.glob('/usr/share/doc/abcmidi/examples/*.abc')):
        base = os.path.join(tmp, os.path.basename(abc)[:-4])
        subprocess.run(['abc2midi', abc, '-o', base + '.mid'], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # abc2midi writes one file per tune: NAMEn.mid when the file holds several.
        out += sorted(glob.glob(base + '*.mid'))
    return out


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('out')
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--seed', type=int, default=1)
    ap.add_argument('--generated', type=int, default=240)
    ap.add_argument('--synth', type=int, default=60)
    ap.add_argument('--renders', type=int, default=2, help='renders of each shipped piece')
    ap.add_argument('--clean', action='store_true',
                    help='the validation pieces alone, without augmentation (a check of the model on clean mixes)')
    a = ap.parse_args()
    os.makedirs(a.out, exist_ok=True)
    abc_dir = os.path.join(a.out, 'abc-midi')
    os.makedirs(abc_dir, exist_ok=True)
    shipped = sorted(glob.glob('/usr/share/doc/mma/**/*.mid', recursive=True) + glob.glob('/usr/share/mma/lib/**/*.mid', recursive=True))
    shipped += abc_midis(abc_dir)
    jobs = []
    for i, path in enumerate(shipped):
        stem = 'ship-' + os.path.basename(os.path.dirname(path)) + '-' + os.path.basename(path)[:-4]
        for r in range(a.renders):
            jobs.append((stem + '~%d' % r, 'midi', path, a.seed * 100003 + i * 7 + r, a.out, r >= 3, a.clean))
    for i in range(a.generated):
        jobs.append(('gen%04d' % i, 'generated', i, a.seed * 200003 + i, a.out, i >= 400, a.clean))
    for i in range(a.synth):
        jobs.append(('synth%04d' % i, 'synth', i, a.seed * 300007 + i, a.out, False, a.clean))
    if a.clean:
        jobs = [j for j in jobs if is_validation(j[0].split('~')[0])]
    done = 0
    with ProcessPoolExecutor(a.jobs) as pool:
        for name in pool.map(render_job, jobs):
            done += 1
            if done % 20 == 0:
                print('%d/%d' % (done, len(jobs)), flush=True)
    print('rendered', len(jobs), 'jobs into', a.out)


if __name__ == '__main__':
    main()
