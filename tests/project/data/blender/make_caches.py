# Makes the Blender-written fixtures of PointCacheLoadTest: a small deforming mesh exported by
# Blender 3.4's own OBJ, PC2 (io_export_pc2) and MDD (io_shape_mdd) exporters at their
# defaults (the frame range and rate the export dialogs take from the scene). Run once:
#   blender --background --factory-startup --python make_caches.py -- OUTPUT_FOLDER
import os
import sys

import addon_utils
import bpy

out = sys.argv[sys.argv.index("--") + 1]
bpy.ops.wm.read_factory_settings(use_empty=True)
for addon in ("io_export_pc2", "io_shape_mdd"):
    addon_utils.enable(addon, default_set=True)
scene = bpy.context.scene
scene.frame_start = 1
scene.frame_end = 6
scene.render.fps = 24

# A cone of 6 vertices off the origin, so a Z-up copy of it lies elsewhere.
bpy.ops.mesh.primitive_cone_add(vertices=5, radius1=0.5, depth=1.2, location=(0, 0, 0))
body = bpy.context.active_object
body.name = "body"
for v in body.data.vertices:
    v.co.x += 0.3
    v.co.y += 0.5
    v.co.z += 0.9
# One shape key bends the tip over the six frames.
body.shape_key_add(name="Basis")
bend = body.shape_key_add(name="bend")
tip = max(range(len(bend.data)), key=lambda i: bend.data[i].co.z)
bend.data[tip].co.x += 0.7
bend.data[tip].co.y -= 0.2
bend.value = 0.0
bend.keyframe_insert("value", frame=1)
bend.value = 1.0
bend.keyframe_insert("value", frame=6)

scene.frame_set(1)
bpy.ops.wm.obj_export(filepath=os.path.join(out, "body1.obj"), export_materials=False)
bpy.ops.export_shape.pc2(filepath=os.path.join(out, "body.pc2"),
                         range_start=scene.frame_start, range_end=scene.frame_end)
bpy.ops.export_shape.mdd(filepath=os.path.join(out, "body.mdd"), fps=scene.render.fps,
                         frame_start=scene.frame_start, frame_end=scene.frame_end)
